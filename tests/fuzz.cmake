# A bounded fuzzing run over the asset readers (SLP decoder, palette reader,
# sprite descriptions), built with clang's libFuzzer and sanitizers in its
# own build folder. ORVO_FUZZ_SECONDS sets the length of the run.
set(ORVO_FUZZ_SECONDS 60 CACHE STRING "Seconds of fuzzing in the fuzz_assets test")
add_test(NAME fuzz_assets
  COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzz.sh" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/fuzz"
          "${Python_EXECUTABLE}" "${ORVO_FUZZ_SECONDS}")
# RUN_SERIAL: the fuzzer keeps every core it gets busy; run beside other tests
# it starves them (frames of a second), so ctest runs it alone.
set_tests_properties(fuzz_assets PROPERTIES ENVIRONMENT "${ORVO_TEST_ENV}" RUN_SERIAL TRUE)
# Two fuzzers of ORVO_FUZZ_SECONDS each, after building them.
math(EXPR _orvo_fuzz_limit "2 * ${ORVO_FUZZ_SECONDS} + 360")
orvo_time_limit(fuzz_assets ${_orvo_fuzz_limit})
