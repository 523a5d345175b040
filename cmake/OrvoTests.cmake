# Test definitions: every GoogleTest test of tests/cpp as a ctest entry of its
# own and one ctest entry per Python unittest file in tests/python.
# Everything that may touch SDL or OpenGL runs on a private Xvfb display
# started by tools/with_display.sh.
find_package(GTest REQUIRED)
include(GoogleTest)
set(ORVO_WITH_DISPLAY "${CMAKE_SOURCE_DIR}/tools/with_display.sh")
set(ORVO_TEST_ENV
  "ORVO_SOURCE_PATH=${CMAKE_SOURCE_DIR}"
  "PYTHONPATH=${ORVO_MODULE_DIR}:${CMAKE_SOURCE_DIR}/tests/python:${CMAKE_SOURCE_DIR}/tools"
  "ORVO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "PYTHONDONTWRITEBYTECODE=1")

# Time limits, set here and nowhere else: each test has one, in seconds, given
# by orvo_time_limit(). The test gets it as ORVO_HANG_SECONDS, after which
# tools/with_display.sh prints the backtraces of a command still running and
# stops it; the child processes and commands a test starts get three quarters
# of it (tests/python/testkit/limits.py), so that a hung one fails its test
# with its own message; ctest's TIMEOUT, a last resort should the guard itself
# hang, comes a quarter after it. They guard against hangs; they measure
# nothing.
set(ORVO_UNIT_TEST_SECONDS 240) # a Python test file or a GoogleTest test
if(ORVO_SANITIZE)
  set(ORVO_UNIT_TEST_SECONDS 720) # everything runs a few times slower under the sanitizers
endif()
set(ORVO_GAME_TEST_SECONDS 840) # the example game's tests, which play whole scenes
set(ORVO_API_FUZZ_TEST_SECONDS 880)

function(orvo_time_limit test seconds)
  get_test_property(${test} ENVIRONMENT _env)
  if(NOT _env)
    set(_env)
  endif()
  list(FILTER _env EXCLUDE REGEX "^ORVO_HANG_SECONDS=")
  list(APPEND _env "ORVO_HANG_SECONDS=${seconds}")
  math(EXPR _timeout "${seconds} + ${seconds} / 4")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${_timeout})
endfunction()

# In a sanitizer build (ORVO_SANITIZE) every test runs with the sanitizers'
# options; the Python interpreter is not instrumented, so it gets the gcc
# runtimes that match the compiler preloaded (ORVO_PY_LAUNCH) and allocates
# with malloc, so that LeakSanitizer sees through Python objects. A failed
# allocation returns null as it would without the sanitizers (the engine turns
# it into MemoryError). The suppressions (tests/lsan.supp) cover the
# interpreter's, pybind11's and the system libraries' own leaks, not the
# engine's.
set(ORVO_PY_LAUNCH)
set(ORVO_CPP_LAUNCH)
if(ORVO_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _orvo_libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE _orvo_libubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  # __tls_get_addr is not intercepted: with this glibc the runtime's guess at
  # a dynamic TLS block's bounds reads a header glibc no longer writes
  # whenever the block lands 16 bytes into a page, and the leak check then
  # scans a made-up range and crashes ("Tracer caught signal 11"), depending
  # only on where earlier allocations left the heap. (Its other guesses give
  # no range at all on this glibc, so nothing is scanned less without it.)
  list(APPEND ORVO_TEST_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:strict_init_order=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "PYTHONMALLOC=malloc"
    # Tests that cannot hold under the sanitizers' allocator read it.
    "ORVO_SANITIZED=1")
  # Mesa's driver is loaded and unloaded with each GL context; preloaded, it
  # stays mapped until the leak check at exit, so the suppressions can match
  # its frames by library name (an unloaded library's frames have no name).
  find_file(ORVO_MESA_DRIVER swrast_dri.so
            PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri /usr/lib64/dri NO_DEFAULT_PATH)
  if(NOT ORVO_MESA_DRIVER)
    message(FATAL_ERROR "ORVO_SANITIZE: Mesa's swrast_dri.so was not found (package libgl1-mesa-dri)")
  endif()
  set(ORVO_PY_LAUNCH env "LD_PRELOAD=${_orvo_libasan}:${_orvo_libubsan}:${ORVO_MESA_DRIVER}")
  set(ORVO_CPP_LAUNCH env "LD_PRELOAD=${_orvo_libasan}:${ORVO_MESA_DRIVER}")
endif()

file(GLOB ORVO_CPP_TEST_SUPPORT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/cpp/support/*.cpp")

# A GoogleTest binary of the tests in glob_dir, each test a ctest entry named
# prefix + suite + "." + test (`ctest -R cpp.SLP.` runs one suite). The tests
# are listed from the binary when ctest starts, and the listing, which starts
# the embedded interpreter, runs as each test does: with the test environment
# (the sanitizers' options too), on a display of its own, with the sanitizer
# runtimes preloaded in a sanitizer build.
function(orvo_cpp_test_binary name prefix glob_dir)
  file(GLOB _sources CONFIGURE_DEPENDS "${glob_dir}/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources} ${ORVO_CPP_TEST_SUPPORT})
  target_compile_options(${name} PRIVATE ${ORVO_WARNINGS})
  # Same visibility as the engine objects linked in (pybind11 types are hidden).
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/cpp")
  target_link_libraries(${name} PRIVATE orvo_engine pybind11::embed GTest::gtest GTest::gmock)
  set(_launcher env ${ORVO_TEST_ENV} "ORVO_HANG_SECONDS=${ORVO_UNIT_TEST_SECONDS}" "${ORVO_WITH_DISPLAY}"
                ${ORVO_CPP_LAUNCH})
  # CMake 3.25 runs the listing and the tests through CROSSCOMPILING_EMULATOR,
  # later versions through TEST_LAUNCHER.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_launcher}" TEST_LAUNCHER "${_launcher}")
  math(EXPR _timeout "${ORVO_UNIT_TEST_SECONDS} + ${ORVO_UNIT_TEST_SECONDS} / 4")
  gtest_discover_tests(${name} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT ${ORVO_UNIT_TEST_SECONDS} PROPERTIES TIMEOUT ${_timeout})
endfunction()

orvo_cpp_test_binary(orvo_cpp_tests cpp. "${CMAKE_SOURCE_DIR}/tests/cpp")
orvo_cpp_test_binary(orvo_cpp_gl_tests cpp_gl. "${CMAKE_SOURCE_DIR}/tests/cpp/gl")

file(GLOB ORVO_PY_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/python/test_*.py")
foreach(_test ${ORVO_PY_TESTS})
  get_filename_component(_name "${_test}" NAME_WE)
  add_test(NAME py_${_name}
    COMMAND "${ORVO_WITH_DISPLAY}" ${ORVO_PY_LAUNCH} "${Python_EXECUTABLE}" -m unittest -v ${_name}
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/python")
  set_tests_properties(py_${_name} PROPERTIES ENVIRONMENT "${ORVO_TEST_ENV}" DEPENDS orvoengine)
  orvo_time_limit(py_${_name} ${ORVO_UNIT_TEST_SECONDS})
endforeach()

# Extra test definitions that pieces of the engine add (fuzzing, tools).
file(GLOB ORVO_EXTRA_TEST_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cmake")
foreach(_f ${ORVO_EXTRA_TEST_FILES})
  include("${_f}")
endforeach()
