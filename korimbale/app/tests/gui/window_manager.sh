#!/usr/bin/env bash
# The windows under a real window manager (openbox, started for this test
# alone): the session window's close button (the manager's WM_DELETE_WINDOW)
# asks about unsaved changes and the program goes on, "Cancel" keeps the
# session open; the settings window closes by the manager, by Escape and by
# Ctrl+W, and the program goes on each time.
#   window_manager.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin window_manager window-manager "$@"
GUI_WAIT_TRIES=600
start_window_manager

mkdir -p "$HOME/Music/Korimbale/Sessions"
SESSION="$HOME/Music/Korimbale/Sessions/Closing.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1001" name="Drums"/>
</EDIT>
XML

probe() { "$PROBE" "$APP_PID" "$@"; }
showing() { probe locate "$1" >/dev/null 2>&1; }
alive() { kill -0 "$APP_PID" 2>/dev/null; }
# The program's titles are UTF-8 strings, which wmctrl does not read: the
# windows are found by xdotool and closed by their ids.
window_named() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
close_by_manager() { wmctrl -i -c "$(printf '0x%08x' "$1")"; }
no_window_named() { ! window_named "$1"; }

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the session window" window_named Korimbale
WINDOW=$(visible_window '^Korimbale$')
wait_for "the session" sh -c "'$PROBE' '$APP_PID' locate session.window >/dev/null 2>&1"
sleep 1

# An unsaved change: a new audio track from the menu's key.
xdotool windowfocus "$WINDOW" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+n
wait_for "the new track" sh -c "[ \"\$('$PROBE' '$APP_PID' tree | grep -c '\"id\": \"track.sidebar.[0-9]')\" -ge 2 ]"

# The manager's close: the program asks and goes on.
close_by_manager "$WINDOW"
asks() { "$PROBE" "$APP_PID" tree 2>/dev/null | grep -q "Don't Save"; }
wait_for "the unsaved-changes question" asks
sleep 0.5
import -window root "$OUT/window-manager-close-asks.png"
alive || fail "the close button ended the program without asking"
# Escape answers Cancel: the session stays open. The key goes to the
# question's own window, as the manager focuses it: on a busy machine the
# key could come before the manager had moved the focus there.
QUESTION=$(visible_window '^Do you want to save')
xdotool windowactivate --sync "$QUESTION" 2>/dev/null || xdotool windowfocus "$QUESTION" 2>/dev/null || true
sleep 0.3
xdotool key Escape
wait_for "the question answered with Cancel" sh -c "! '$PROBE' '$APP_PID' tree 2>/dev/null | grep -q \"Don't Save\""
alive || fail "Cancel ended the program"
showing session.window || fail "Cancel closed the session"

# The settings window: closed by the manager, by Escape and by Ctrl+W.
for how in manager Escape ctrl+w; do
  key_until_shows Settings ctrl+comma
  sleep 0.5
  SETTINGS=$(visible_window '^Settings$')
  if [ "$how" = manager ]; then
    import -window root "$OUT/window-manager-settings.png"
    close_by_manager "$SETTINGS"
  else
    xdotool windowactivate --sync "$SETTINGS" 2>/dev/null || xdotool windowfocus "$SETTINGS" 2>/dev/null || true
    sleep 0.3
    xdotool key "$how"
  fi
  wait_for "the settings window closed by $how" no_window_named Settings
  alive || fail "closing the settings window by $how ended the program"
done
showing session.window || fail "the session window went with the settings window"

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "window_manager: the close button asks, the settings window closes three ways; screenshots in $OUT"
