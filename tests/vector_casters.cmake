# Every object of the engine converts glm vectors with the one caster
# definition of core/VectorCasters.h (see tests/check_vector_casters.py).
add_test(NAME vector_casters
  COMMAND "${Python_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/check_vector_casters.py"
          "$<TARGET_OBJECTS:orvo_engine>" "$<TARGET_OBJECTS:orvoengine>")
orvo_time_limit(vector_casters ${ORVO_UNIT_TEST_SECONDS})
