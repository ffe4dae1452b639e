#!/usr/bin/env bash
# The session window on the X display: a fixture session opened with
# --uitesting, its panes and their ids in the test probe, the pane toggles,
# the library pane, space for play and stop (held space toggles once), "="
# and "-" for zoom, Ctrl+S into the file, musical typing on a MIDI track and
# the notes played into a recording drawn on the lane, the assistant's mode
# following the selection, and the rename from the title. Screenshots go to
# the build folder.
#   session_window.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin session_window session-window "$@"
# One field of the window's test state (JSON in the probe label's text).
state() {
  "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)['text'])['$1']))"
}
state_is() { [ "$(state "$1")" = "$2" ]; }
has_id_prefix() { "$PROBE" "$APP_PID" tree | python3 -c "import sys; sys.exit(0 if '\"id\": \"$1' in sys.stdin.read() else 1)"; }

SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Groove.dravoedit"
echo '<EDIT/>' >"$SESSION"
mkdir -p "$SESSIONS/Groove/Audio"
echo '{}' >"$SESSIONS/Groove.dravoedit.metadata.json"
touch -d '2025-03-07 21:05' "$SESSION"
# One saved song structure in the library.
STRUCTURE=6F1C2A0E-3B4D-4E5F-8A9B-0C1D2E3F4A5B
mkdir -p "$XDG_DATA_HOME/Korimbale"
cat >"$XDG_DATA_HOME/Korimbale/saved_structures.json" <<JSON
[{"id": "$STRUCTURE", "name": "Night plan", "sections": [{"label": "Intro", "startTime": 0, "endTime": 8},
  {"label": "Verse", "startTime": 8, "endTime": 24}, {"label": "Chorus", "startTime": 24, "endTime": 40}], "createdAt": 700000000}]
JSON

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
wait_for "the session window" showing session.window
wait_for "the assistant pane, opened once the window is wired" showing session.assistantPane
[ "$(text_of session.window.title)" = "Groove" ] || fail "the title does not name the session"
for id in session.toolbar.leftSidebarToggle session.toolbar.rightSidebarToggle session.transportPane session.mainColumn \
  session.arrangementPane session.bottomBar session.mixerToggle session.zoomControls session.rightSeparator; do
  showing "$id" || fail "$id is not showing"
done
showing session.libraryPane && fail "the library pane shows before it is asked for"
sleep 1
import -window root "$OUT/session-window.png"


# The pane toggles: the library opens (its catalogue, empty or not, says
# what it holds), the assistant pane closes and opens.
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null || fail "no left pane toggle"
wait_for "the library pane" showing library.browser
showing library.search || fail "no search field"
if has_id_prefix library.group.; then
  # The first manufacturer's group opens on a click and lists its plug-ins.
  group=$("$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    if n.get("id", "").startswith("library.group.") and n.get("showing"):
        print(n["id"]); sys.exit(0)
    for c in n.get("children", []): walk(c)
for w in json.load(sys.stdin)["windows"]: walk(w)')
  "$PROBE" "$APP_PID" press "$group" >/dev/null || fail "the group $group does not open"
  wait_for "the group's plug-in rows" has_id_prefix library.plugin.
else
  message=$(text_of library.message) || fail "the library shows neither plug-ins nor a message"
  [ "$message" = "No plug-ins found" ] || fail "the empty catalogue says \"$message\""
fi
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
wait_for "the assistant pane to close" state_is isRightSidebarVisible false
showing session.assistantPane && fail "the assistant pane still shows"
state_is isLeftSidebarVisible true || fail "the layout model does not have the library pane shown"
sleep 0.5
import -window root "$OUT/session-window-library.png"
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
wait_for "the assistant pane again" showing session.assistantPane

# The saved structure: listed with its sections, found by a section's
# name, and dragged onto the arrangement it becomes the section markers.
"$PROBE" "$APP_PID" press library.category.Structures >/dev/null || fail "no Structures category"
wait_for "the structure row" showing "library.structure.$STRUCTURE"
read -r x y < <(where library.search)
focus
xdotool mousemove "$x" "$y" click 1
sleep 0.3
xdotool type --delay 40 'verse'
wait_for "the search result" showing "library.structure.$STRUCTURE"
sleep 0.3
import -window root "$OUT/session-window-library-search.png"
"$PROBE" "$APP_PID" press library.search.clear >/dev/null || fail "no clear button"
wait_for "the structures list again" showing "library.structure.$STRUCTURE"
read -r fx fy < <(where "library.structure.$STRUCTURE")
read -r tx ty < <(where session.arrangementPane)
xdotool mousemove "$fx" "$fy" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((fx + (tx - fx) * step / 8)) $((fy + (ty - fy) * step / 8))
  sleep 0.1
done
xdotool mouseup 1
wait_for "the structure's markers" state_is sectionMarkers '["Intro", "Verse", "Chorus"]'

# Space plays and stops.
state_is isPlaying false || fail "playing before anything was pressed"
key space
wait_for "playback" state_is isPlaying true
sleep 0.5
import -window root "$OUT/session-window-playing.png"
key space
wait_for "the stop" state_is isPlaying false
# Held space (the keyboard repeats it) toggles once.
xset r on 2>/dev/null || true
focus
xdotool keydown space
sleep 1.5
xdotool keyup space
sleep 0.8
state_is isPlaying true || fail "holding space did not leave the transport playing (it toggled $(grep -c 'Play pressed\|Stop pressed' "$WORK/app.log") times in all)"
key space
wait_for "the stop after the held space" state_is isPlaying false

# "=" zooms in by 1.2, "-" zooms out again.
[ "$(state zoomLevel)" = "2.0" ] || fail "the zoom starts at $(state zoomLevel)"
key equal
z=$(state zoomLevel)
python3 -c "import sys; sys.exit(0 if abs($z - 2.4) < 1e-4 else 1)" || fail "= gave the zoom $z"
key minus
z=$(state zoomLevel)
python3 -c "import sys; sys.exit(0 if abs($z - 2.0) < 1e-4 else 1)" || fail "- gave the zoom $z"

# Ctrl+S writes the session into its file.
before=$(stat -c %Y "$SESSION")
key ctrl+m
wait_for "the new MIDI track" state_is trackCount 1
key ctrl+s
wait_for "the save" sh -c "[ \$(stat -c %Y '$SESSION') != $before ]"
grep -q '<TRACK\|<MIDITRACK\|TRACK ' "$SESSION" || fail "the saved file holds no track"

# Musical typing: the keyboard mode opens the panel; the keys play the
# selected MIDI track; the mode's end closes it.
# A click on the first track's header (its colour strip, below the
# collapse toggle) selects the track.
header=$("$PROBE" "$APP_PID" tree | python3 -c '
import json, re, sys
def walk(n):
    if re.fullmatch(r"track\.sidebarControls\.[0-9]+", n.get("id", "")) and n.get("showing"):
        print(n["id"]); sys.exit(0)
    for c in n.get("children", []): walk(c)
for w in json.load(sys.stdin)["windows"]: walk(w)') || fail "no track header row"
read -r x y < <("$PROBE" "$APP_PID" find "$header" | python3 -c 'import json,sys; b=json.load(sys.stdin)["bounds"]; print(b["x"] + 8, b["y"] + 26)')
focus
xdotool mousemove "$x" "$y" click 1
wait_for "the selected track" state_is selectedTrackIndices "[0]"
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null || fail "no keyboard mode button"
wait_for "the Musical Typing panel" sh -c "xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"
focus
xdotool keydown a
sleep 0.4
state_is heldNotes "[60]" || fail "A did not hold 60 (held: $(state heldNotes))"
import -window root "$OUT/session-window-musical-typing.png"
xdotool keyup a
sleep 0.4
state_is heldNotes "[]" || fail "releasing A left $(state heldNotes) held"
# The assistant follows the selection: a MIDI track selected, MIDI work.
wait_for "the assistant's MIDI mode" state_is assistantMode '"MIDI"'
# Recording: the notes played while the transport records are drawn on the
# track's lane, in the clip being recorded, as they are played. The keys
# played the track through the engine's live input, which arms it there:
# its arm button shows it armed, so record finds it without an arm press
# (a press now would disarm it).
arm="track.armButton.${header##*.}"
wait_for "the arm the keyboard's routing gave the track" has_value "$arm" armed
"$PROBE" "$APP_PID" press transport.recordButton >/dev/null || fail "no record button"
wait_for "the recording to start" has_value transport.recordButton recording
sleep 0.5
for k in d f g; do
  focus
  xdotool key "$k"
  sleep 0.3
done
wait_for "the played notes on the lane" showing track.recordingNotes
sleep 0.3
import -window root "$OUT/session-window-recording-notes.png"
"$PROBE" "$APP_PID" press transport.recordButton >/dev/null
wait_for "the recording's end" sh -c "! '$PROBE' '$APP_PID' locate track.recordingNotes >/dev/null 2>&1"
# The arm button still toggles: one press disarms the track, one arms it again.
"$PROBE" "$APP_PID" press "$arm" >/dev/null || fail "no arm button on the track"
wait_for "the track disarmed" has_value "$arm" unarmed
"$PROBE" "$APP_PID" press "$arm" >/dev/null
wait_for "the track armed again" has_value "$arm" armed
key x
state_is octaveOffset 1 || fail "X did not raise the octave"
key z
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null
wait_for "the panel to close" sh -c "! xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"

# Rename from the title: the file, its folder and its sidecar move.
read -r x y < <(where session.window.title)
focus
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for "the rename field" showing session.renameField
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 'Night: Drive'
xdotool key Return
wait_for "the renamed file" test -f "$SESSIONS/Night Drive.dravoedit"
[ ! -e "$SESSION" ] || fail "the old file is still there"
[ -d "$SESSIONS/Night Drive/Audio" ] || fail "the session folder did not move with the file"
[ -f "$SESSIONS/Night Drive.dravoedit.metadata.json" ] || fail "the sidecar did not move with the file"
[ "$(text_of session.window.title)" = "Night Drive" ] || fail "the title shows $(text_of session.window.title)"
before=$(stat -c %Y "$SESSIONS/Night Drive.dravoedit")
sleep 1.1
key ctrl+s
wait_for "the save into the renamed file" sh -c "[ \$(stat -c %Y '$SESSIONS/Night Drive.dravoedit') != $before ]"
[ ! -e "$SESSION" ] || fail "Ctrl+S wrote the old file again"
sleep 0.5
import -window root "$OUT/session-window-renamed.png"
echo "session_window: panes, play and stop, zoom, save, musical typing and rename worked"
