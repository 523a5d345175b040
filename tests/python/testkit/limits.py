"""The time limits of a test's child processes, taken from the test's own.

Each test's limit has one source, cmake/OrvoTests.cmake, which hands it to the test as ORVO_HANG_SECONDS
(tools/with_display.sh stops a test still running then, printing its backtraces). A child process or command
that a test starts gets three quarters of it, so that a hung child fails its test with its own message
before the whole test is stopped. Without a limit (ORVO_HANG_SECONDS unset or 0: a test run by hand) the
tests count from with_display.sh's default of 240 s. These limits guard against hangs; they measure
nothing."""
import os

HANG_SECONDS = int(os.environ.get("ORVO_HANG_SECONDS") or 0) or 240

# Seconds a child process or command may take (or stay silent, for a Child) before it counts as hung.
CHILD_SECONDS = HANG_SECONDS * 3 // 4
