#!/usr/bin/env bash
# Runs a command on a display of its own (cmake/isolated-test --display gives one) with what a desktop
# gives the window tests that need it: --openbox starts the openbox window manager (iconising),
# --trayer starts trayer as the notification area's host (its process id in MQ_TRAYER_PID, for a
# test that takes the tray away). No session bus is passed on, so the
# program finds no StatusNotifierWatcher.
#
# openbox announces itself on the display (_NET_SUPPORTING_WM_CHECK) before it has grabbed its keys
# and taken the windows already there; on a busy machine a test could then press Alt+F4 into the
# window itself. So the command starts only once openbox runs what --startup gives it, which it
# does when it is ready, just before its event loop. A SIGTERM that comes before that loop is lost,
# so the helpers are ended with SIGKILL: they keep nothing that needs saving.
set -u
pids=()
while [ $# -gt 0 ]; do
  case "$1" in
    --openbox)
      ready=$(mktemp -d "${TMPDIR:-/tmp}/openbox-ready.XXXXXX")
      openbox --sm-disable --startup "touch '$ready/started'" >/dev/null 2>&1 &
      pids+=($!)
      while [ ! -e "$ready/started" ]; do
        if ! kill -0 "${pids[-1]}" 2>/dev/null; then
          echo "with_desktop.sh: openbox ended before it was ready" >&2
          rm -rf "$ready"
          exit 1
        fi
        sleep 0.05
      done
      rm -rf "$ready"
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
for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
exit $rc
