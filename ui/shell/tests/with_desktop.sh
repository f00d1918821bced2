#!/usr/bin/env bash
# Runs a command on a display of its own (the caller starts it with xvfb-run) with what a desktop
# gives the window tests that need it: --openbox starts the openbox window manager (iconising),
# --trayer starts trayer as the notification area's host (its process id in MQ_TRAYER_PID, for a
# test that takes the tray away). No session bus is passed on, so the
# program finds no StatusNotifierWatcher.
set -u
pids=()
while [ $# -gt 0 ]; do
  case "$1" in
    --openbox)
      openbox --sm-disable >/dev/null 2>&1 &
      pids+=($!)
      for _ in $(seq 1 400); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
      done
      shift ;;
    --trayer)
      trayer --edge top --align left --widthtype pixel --width 48 --heighttype pixel --height 32 \
        --SetDockType false --expand false >/dev/null 2>&1 &
      pids+=($!)
      export MQ_TRAYER_PID=$!
      shift ;;
    *) break ;;
  esac
done
unset DBUS_SESSION_BUS_ADDRESS
"$@"
rc=$?
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
exit $rc
