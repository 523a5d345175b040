#!/usr/bin/env bash
# usage: with_display.sh COMMAND [ARGS...]
#
# Runs a command on a private Xvfb display (24-bit, 1280x1024) and stops the
# server afterwards. The display number is chosen by Xvfb itself, so several
# of these can run side by side. The exit status is the command's (128 + the
# signal's number for a command stopped by a signal); 2 when the script is
# used wrongly.
#
# Signals: Xvfb runs in a session of its own, so a terminal's Ctrl-C never
# reaches it; the command runs in another session of its own, with SIGINT and
# SIGQUIT at their defaults, and gets every SIGINT, SIGTERM and SIGHUP sent to
# this script (a terminal's Ctrl-C too), once, as it would on a display of its
# own. Xvfb is stopped and the script's temporary folder removed once the
# command has ended, on every way out; should the script itself be killed
# (SIGKILL), Xvfb and the command get SIGTERM.
#
# Options (before COMMAND):
#   -h, --help  print this text and exit
#
# Environment:
#   ORVO_HANG_SECONDS  (default 240) a command still running after this long
#                      is taken as hung: the thread backtraces of its
#                      processes are printed (when gdb can attach) and the
#                      processes stopped; 0 turns the guard off (the
#                      launchers do, for a game a user plays). The tests get
#                      theirs from cmake/OrvoTests.cmake.
#   ORVO_XVFB_SECONDS  (default 120) how long Xvfb may take to start before
#                      the script gives up: a guard against a server that
#                      hangs, not a measure of speed. Xvfb is started again
#                      (three tries in all) when it ends without a display.
set -u
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1:-} in
  -h | --help)
    usage
    exit 0
    ;;
  "")
    sed -n '2s/^# //p' "$0" >&2
    exit 2
    ;;
  -*)
    echo "$(basename "$0"): unknown option $1" >&2
    sed -n '2s/^# //p' "$0" >&2
    exit 2
    ;;
esac
work_dir=$(mktemp -d)
xvfb_pid=""
command_pid=""
watchdog_pid=""

stop() {
  local pid=$1
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}

cleanup() {
  stop "$watchdog_pid"
  stop "$xvfb_pid"
  rm -rf "$work_dir"
}
trap cleanup EXIT

# A signal for the command: passed on to its session's process group. Before
# the command has started there is nothing to pass it to, and the script ends.
interrupted=false
forward() {
  interrupted=true
  if [ -z "$command_pid" ]; then
    exit $((128 + $2))
  fi
  kill -s "$1" -- "-$command_pid" 2>/dev/null || kill -s "$1" "$command_pid" 2>/dev/null
}
trap 'forward INT 2' INT
trap 'forward TERM 15' TERM
trap 'forward HUP 1' HUP

# The parent-death signal: what a process of the script gets when the script
# is gone.
orphan_guard=()
if setpriv --pdeathsig TERM true 2>/dev/null; then
  orphan_guard=(setpriv --pdeathsig TERM)
fi

start_xvfb() {
  local limit=${ORVO_XVFB_SECONDS:-120} started=$SECONDS line
  : >"$work_dir/display"
  setsid "${orphan_guard[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work_dir/display" >"$work_dir/log" 2>&1 </dev/null &
  xvfb_pid=$!
  # Xvfb writes the display number and a line end once it accepts clients.
  while :; do
    if IFS= read -r line <"$work_dir/display" && [[ $line =~ ^[0-9]+$ ]]; then
      display=$line
      return 0
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      wait "$xvfb_pid" 2>/dev/null
      xvfb_pid=""
      return 1
    fi
    if [ $((SECONDS - started)) -ge "$limit" ]; then
      echo "with_display: Xvfb did not start within $limit s (ORVO_XVFB_SECONDS)" >&2
      return 2
    fi
    sleep 0.02
  done
}

display=""
for attempt in 1 2 3; do
  start_xvfb
  result=$?
  if [ $result -eq 0 ]; then
    break
  fi
  cat "$work_dir/log" >&2
  if [ $result -eq 2 ] || [ $attempt -eq 3 ]; then
    echo "with_display: Xvfb did not start" >&2
    exit 1
  fi
  echo "with_display: Xvfb ended without a display; starting it again" >&2
done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# The hang guard (ORVO_HANG_SECONDS, above): the backtraces let a hang seen
# only on another machine be understood.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# (A subshell started with & ignores no signal, unlike a simple command.)
(
  trap - INT QUIT TERM HUP
  exec setsid "${orphan_guard[@]}" "$@"
) &
command_pid=$!
if [ "${ORVO_HANG_SECONDS:-240}" != 0 ]; then
  (
    trap '' INT HUP # the command's signals are not the guard's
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
# A signal that was passed on interrupts the wait, not the command: wait again.
while :; do
  interrupted=false
  wait "$command_pid"
  status=$?
  $interrupted || break
done
exit $status
