#!/usr/bin/env bash
# Runs a command on a private Xvfb display (24-bit, 1280x1024) and stops the
# server afterwards. The display number is chosen by Xvfb itself, so several
# of these can run side by side.
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/fd" >"$fifo_dir/log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 20 display <"$fifo_dir/fd" || [ -z "$display" ]; then
  echo "with_display: Xvfb did not start" >&2
  cat "$fifo_dir/log" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# A command still running after ORVO_HANG_SECONDS (default 240) is taken as
# hung: the thread backtraces of its processes are printed (when gdb can
# attach) so that a hang seen only on another machine can be understood, and
# the processes are stopped. This guard is for tests; ORVO_HANG_SECONDS=0
# turns it off (the example's launcher does, for a game a user plays).
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
"$@" &
command_pid=$!
watchdog_pid=""
if [ "${ORVO_HANG_SECONDS:-240}" != 0 ]; then
  (
    sleep "${ORVO_HANG_SECONDS:-240}" &
    sleep_pid=$!
    trap 'kill "$sleep_pid" 2>/dev/null; exit 0' TERM
    wait "$sleep_pid"
    pids="$command_pid $(descendants "$command_pid")"
    echo "with_display: '$*' still running after ${ORVO_HANG_SECONDS:-240} s; backtraces follow" >&2
    if command -v gdb >/dev/null; then
      for pid in $pids; do
        echo "--- process $pid: $(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null)" >&2
        gdb -p "$pid" -batch -nx -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' >&2
      done
    fi
    kill $pids 2>/dev/null
  ) &
  watchdog_pid=$!
fi
wait "$command_pid"
status=$?
if [ -n "$watchdog_pid" ]; then
  kill "$watchdog_pid" 2>/dev/null
  wait "$watchdog_pid" 2>/dev/null
fi
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
