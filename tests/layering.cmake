# The folder graph of src/ runs one way (see tests/check_layering.py): this
# entry fails, naming file and line, when a file includes a header of a higher
# folder, pybind11 turns up where it does not belong, or OpenGL's calls, tokens,
# types or headers appear outside src/opengl/.
add_test(NAME layering
  COMMAND "${Python_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/check_layering.py" "${CMAKE_SOURCE_DIR}")
orvo_time_limit(layering ${ORVO_UNIT_TEST_SECONDS})
