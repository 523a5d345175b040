# The random-call fuzz of the Python API runs alone: it keeps a display and a
# core busy for a minute, and its time limit must not be hit because other
# tests starve it. Its children have their own time limit.
#
# In the sanitizer build it also checks for leaks at each child's exit (the
# reference cycles its random scripts tie through engine objects are
# collected like any other). There it tries new seeds of 1500 calls for half a
# minute (the normal build's run has a minute) beside the other tests: its
# unoptimised children are slow, not hung, when a seed converts a few million
# cells to Python objects, so the test has the longer limit of its own.
if(TEST py_test_api_fuzz)
  set(_orvo_api_fuzz_serial TRUE)
  if(ORVO_SANITIZE)
    set_property(TEST py_test_api_fuzz APPEND PROPERTY ENVIRONMENT ORVO_API_FUZZ_SECONDS=30 ORVO_API_FUZZ_CALLS=1500)
    set(_orvo_api_fuzz_serial FALSE)
  endif()
  set_tests_properties(py_test_api_fuzz PROPERTIES RUN_SERIAL ${_orvo_api_fuzz_serial})
  orvo_time_limit(py_test_api_fuzz ${ORVO_API_FUZZ_TEST_SECONDS})
endif()

# The fuzzer's children run on a clock of their own (tests/fuzz/fixed_clock.cpp),
# so that a seed replays exactly.
add_library(orvo_fixed_clock MODULE "${CMAKE_SOURCE_DIR}/tests/fuzz/fixed_clock.cpp")
target_compile_options(orvo_fixed_clock PRIVATE ${ORVO_WARNINGS})
target_link_libraries(orvo_fixed_clock PRIVATE ${CMAKE_DL_LIBS})
if(TEST py_test_api_fuzz)
  set_property(TEST py_test_api_fuzz APPEND PROPERTY ENVIRONMENT "ORVO_FIXED_CLOCK_LIB=$<TARGET_FILE:orvo_fixed_clock>")
endif()
