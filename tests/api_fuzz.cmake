# The random-call fuzz of the Python API runs alone: it keeps a display and a
# core busy for a minute, and its hang limit must not be hit because other
# tests starve it. Its children have their own hang limit.
if(TEST py_test_api_fuzz)
  set_tests_properties(py_test_api_fuzz PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 900 ENVIRONMENT "${ORVO_TEST_ENV};ORVO_HANG_SECONDS=880")
endif()
