#!/usr/bin/env bash
# Drives the built program through the real dialogs on the X display, with a
# private home: a new session made with "Create New Session...", then renamed
# and deleted from its row menu; checks the files on disk after each step.
# Where to click comes from the program's test probe (scripts/uiprobe).
#   session_files.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin session_files session-files "$@"

SESSIONS="$HOME/Music/Korimbale/Sessions"
echo '<EDIT/>' >"$SESSIONS/Beat.dravoedit"
touch -d '2025-03-07 21:05' "$SESSIONS/Beat.dravoedit"

click() {
  press_at "$1" "$2"
  sleep 1
}
# The row menu of the first row, then an item by its place (keyboard).
row_menu_item() {
  # The first "More" button is the first row's.
  click $(where More)
  for _ in $(seq 1 "$1"); do
    xdotool key Down
    sleep 0.1
  done
  xdotool key Return
  sleep 1
}

"$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
sleep 2

# New session: the save dialog offers "Untitled Session" in Sessions.
click $(where "Create New Session...")
wait_for "the save dialog" sh -c "xdotool search --onlyvisible --name '^Create New Session\$' >/dev/null 2>&1"
sleep 0.2
key_until_closed "Create New Session" Return
wait_for "the new session" test -f "$SESSIONS/Untitled Session.dravoedit"
wait_for "the save" grep -q "created and saved successfully" "$WORK/app.log"
[ -d "$SESSIONS/Untitled Session/Audio" ] && [ -d "$SESSIONS/Untitled Session/Recordings" ] || fail "no session folder"
tracks=$(grep -o '<TRACK ' "$SESSIONS/Untitled Session.dravoedit" | wc -l)
[ "$tracks" = 3 ] || fail "the new session holds $tracks tracks, not the template's three"
sleep 1
import -window root "$OUT/session-window.png"

# The menu's keys: Ctrl+N adds an audio track, Ctrl+S saves it into the file,
# Ctrl+W closes the session.
keys() {
  xdotool windowfocus "$WINDOW" 2>/dev/null || true
  sleep 0.2
  xdotool key "$1"
  sleep 1
}
keys ctrl+n
keys ctrl+s
wait_for "the saved fourth track" sh -c "[ \$(grep -o '<TRACK ' '$SESSIONS/Untitled Session.dravoedit' | wc -l) = 4 ]"

# Unsaved changes are not closed away: Cancel keeps the session open, Save
# keeps the changes.
keys ctrl+n
keys ctrl+w
wait_for "the question about unsaved changes" "$PROBE" "$APP_PID" locate "Don't Save"
xdotool key Escape
sleep 1
"$PROBE" "$APP_PID" locate session.window >/dev/null || fail "Cancel closed the session"
keys ctrl+w
wait_for "the question about unsaved changes" "$PROBE" "$APP_PID" locate "Don't Save"
xdotool key Return

# Back to the start screen: the new session is listed first.
wait_for "the start screen" sh -c "grep -c 'onAppear called' '$WORK/app.log' | grep -q 2"
tracks=$(grep -o '<TRACK ' "$SESSIONS/Untitled Session.dravoedit" | wc -l)
[ "$tracks" = 5 ] || fail "Save before closing kept $tracks tracks, not 5"

# Rename: Open, Show in Folder, Rename..., Delete.
row_menu_item 3
xdotool key ctrl+a
sleep 0.3
xdotool type --delay 30 'Night: Drive?'
sleep 0.5
xdotool key Return
wait_for "the renamed file" test -f "$SESSIONS/Night Drive.dravoedit"
[ ! -e "$SESSIONS/Untitled Session.dravoedit" ] || fail "the old file is still there"
# The folder moves just after the file.
wait_for "the session folder renamed with the file" test -d "$SESSIONS/Night Drive/Audio"
[ ! -e "$SESSIONS/Untitled Session" ] || fail "the old session folder is still there"
sleep 1
import -window root "$OUT/start-screen-renamed.png"

# Delete, confirmed with the first button.
row_menu_item 4
sleep 0.5
xdotool key Return
wait_for "the deletion" sh -c "[ ! -e '$SESSIONS/Night Drive.dravoedit' ]"
# The file goes first, then its folder, in the same call: wait for both.
wait_for "the session folder removed with the file" test ! -e "$SESSIONS/Night Drive"
[ -f "$SESSIONS/Beat.dravoedit" ] || fail "another session went too"
# A second start hands its files to the running program and ends: the first
# session opens there, the file that is no session is named as not opened.
echo "not a session" >"$WORK/notes.txt"
"$PROGRAM" "$SESSIONS/Beat.dravoedit" "$WORK/notes.txt" >"$WORK/second.log" 2>&1 &
SECOND=$!
for _ in $(seq 1 100); do
  kill -0 "$SECOND" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$SECOND" 2>/dev/null && { kill "$SECOND"; fail "the second start did not end"; }
wait "$SECOND" || fail "the second start failed"
grep -q "Handed 2 file(s) to the running instance" "$WORK/second.log" || fail "the second start did not hand its files over"
wait_for "the handed-over session" sh -c "'$PROBE' '$APP_PID' find session.window.title 2>/dev/null | grep -q '\"text\": \"Beat\"'"
wait_for "the message about the file not opened" "$PROBE" "$APP_PID" locate "Some Files Were Not Opened"
import -window root "$OUT/hand-off.png"
echo "session_files: new, rename, delete and the hand-off to the running program worked"
