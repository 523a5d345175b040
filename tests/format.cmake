# The C++ sources of src/, tests/cpp/, tests/fuzz/ and bench/ are laid out as
# .clang-format says (see tests/check_format.py): this entry fails, naming the
# files, when one is not.
add_test(NAME format COMMAND "${Python_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/check_format.py" "${CMAKE_SOURCE_DIR}")
orvo_time_limit(format ${ORVO_UNIT_TEST_SECONDS})
