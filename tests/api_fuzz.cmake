# The random-call fuzz of the Python API runs alone: it keeps a display and a
# core busy for a minute, and its hang limit must not be hit because other
# tests starve it. Its children have their own hang limit.
#
# In the sanitizer build it also checks for leaks at each child's exit (the
# reference cycles its random scripts tie through engine objects are
# collected like any other). There it tries new seeds of 1500 calls for half a
# minute (the normal build's run has a minute) beside the other tests: its
# unoptimised children are slow, not hung, when a seed converts a few million
# cells to Python objects, so each child may take ten minutes.
if(TEST py_test_api_fuzz)
  set(_orvo_api_fuzz_env ${ORVO_TEST_ENV} ORVO_HANG_SECONDS=880)
  set(_orvo_api_fuzz_serial TRUE)
  if(ORVO_SANITIZE)
    list(APPEND _orvo_api_fuzz_env ORVO_API_FUZZ_SECONDS=30 ORVO_API_FUZZ_CALLS=1500 ORVO_API_FUZZ_CHILD_SECONDS=600)
    set(_orvo_api_fuzz_serial FALSE)
  endif()
  set_tests_properties(py_test_api_fuzz PROPERTIES
    RUN_SERIAL ${_orvo_api_fuzz_serial} TIMEOUT 900 ENVIRONMENT "${_orvo_api_fuzz_env}")
endif()
