#!/usr/bin/env bash
# Runs a command under the openbox window manager on a display of its own (the caller starts it
# with xvfb-run), for window tests that need a window manager: iconising, for one.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 400); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
