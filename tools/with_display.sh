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
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
