# The example game's tests play whole scenes (the Python blocks of README.md
# and DEVELOPMENT.md, the game driven by real input, the game started through
# its launcher): on a loaded machine they take longer than one unit test, so
# they get a longer time limit.
foreach(_game_test py_test_game_input py_test_readme py_test_run_example)
  if(TEST ${_game_test})
    orvo_time_limit(${_game_test} ${ORVO_GAME_TEST_SECONDS})
  endif()
endforeach()
