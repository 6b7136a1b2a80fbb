#!/usr/bin/env bash
# Runs a command on the X server DISPLAY names with a window manager managing its windows (openbox,
# without a session manager), as on a user's desktop: it decorates the windows, asks them to close
# through WM_DELETE_WINDOW, and activates them through _NET_ACTIVE_WINDOW. The manager is stopped when
# the command ends; the command's status is the script's.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# The manager has taken the screen once it answers for it (wmctrl -m); it is waited for without a
# deadline: a busy machine starts it late, never not at all (a manager that died ends the wait).
until wmctrl -m >/dev/null 2>&1; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "with_window_manager: openbox did not start" >&2
    exit 1
  fi
  sleep 0.05
done
"$@"
