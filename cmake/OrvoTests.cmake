# Test definitions: GoogleTest binaries from tests/cpp and one ctest entry per
# Python unittest file in tests/python. Everything that may touch SDL or
# OpenGL runs on a private Xvfb display started by tools/with_display.sh.
find_package(GTest REQUIRED)
set(ORVO_WITH_DISPLAY "${CMAKE_SOURCE_DIR}/tools/with_display.sh")
set(ORVO_TEST_ENV
  "ORVO_SOURCE_PATH=${CMAKE_SOURCE_DIR}"
  "PYTHONPATH=${ORVO_MODULE_DIR}:${CMAKE_SOURCE_DIR}/tests/python:${CMAKE_SOURCE_DIR}/tools"
  "ORVO_TEST_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "PYTHONDONTWRITEBYTECODE=1")

# In a sanitizer build (ORVO_SANITIZE) every test runs with the sanitizers'
# options; the Python interpreter is not instrumented, so it gets the gcc
# runtimes that match the compiler preloaded (ORVO_PY_LAUNCH) and allocates
# with malloc, so that LeakSanitizer sees through Python objects. A failed
# allocation returns null as it would without the sanitizers (the engine turns
# it into MemoryError). The suppressions (tools/lsan.supp) cover the
# interpreter's, pybind11's and the system libraries' own leaks, not the
# engine's.
set(ORVO_PY_LAUNCH)
set(ORVO_CPP_LAUNCH)
set(ORVO_TEST_TIMEOUT 300)
if(ORVO_SANITIZE)
  set(ORVO_TEST_TIMEOUT 900)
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
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "PYTHONMALLOC=malloc"
    # Tests that cannot hold under the sanitizers' allocator read it.
    "ORVO_SANITIZED=1"
    # Everything runs a few times slower under the sanitizers.
    "ORVO_HANG_SECONDS=720")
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

function(orvo_cpp_test_binary name glob_dir)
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
  add_test(NAME ${name} COMMAND "${ORVO_WITH_DISPLAY}" ${ORVO_CPP_LAUNCH} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ORVO_TEST_ENV}" TIMEOUT ${ORVO_TEST_TIMEOUT})
endfunction()

orvo_cpp_test_binary(orvo_cpp_tests "${CMAKE_SOURCE_DIR}/tests/cpp")
orvo_cpp_test_binary(orvo_cpp_gl_tests "${CMAKE_SOURCE_DIR}/tests/cpp/gl")

file(GLOB ORVO_PY_TESTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/python/test_*.py")
foreach(_test ${ORVO_PY_TESTS})
  get_filename_component(_name "${_test}" NAME_WE)
  add_test(NAME py_${_name}
    COMMAND "${ORVO_WITH_DISPLAY}" ${ORVO_PY_LAUNCH} "${Python_EXECUTABLE}" -m unittest -v ${_name}
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/tests/python")
  set_tests_properties(py_${_name} PROPERTIES
    ENVIRONMENT "${ORVO_TEST_ENV}" TIMEOUT ${ORVO_TEST_TIMEOUT} DEPENDS orvoengine)
endforeach()

# Extra test definitions that pieces of the engine add (fuzzing, tools).
file(GLOB ORVO_EXTRA_TEST_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cmake")
foreach(_f ${ORVO_EXTRA_TEST_FILES})
  include("${_f}")
endforeach()
