#!/usr/bin/env bash
# A session as a person changes it, on the X display: a fixture session
# with an audio clip and a MIDI clip that carry names of their own, and two
# tracks whose faders were never touched. The clips show their stored
# names; an untouched track reads 0 dB, and so does an Alt-click reset;
# a mute and a clip move each bring the unsaved-changes question on Ctrl+W,
# and a session opened and closed untouched does not;
# with musical typing on, Ctrl+S saves from the main window and from the
# typing panel; a new MIDI track leaves "All MIDI Ins" on the MIDI track
# before it; closing with "Don't Save" and double-clicking the session's row
# on the start screen opens it again (twice); a rename from the start
# screen moves the session's sidecar with it. Screenshots in the build
# folder.
#   session_changes.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin session_changes session-changes "$@"
state() {
  "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)['text'])['$1']))"
}
state_is() { [ "$(state "$1" 2>/dev/null)" = "$2" ]; }
GUI_WAIT_TRIES=200
question_showing() { "$PROBE" "$APP_PID" locate "Don't Save" >/dev/null 2>&1; }
question_closed() { ! question_showing; }
wait_quietly() { # wait_quietly CHECK: wait_for that answers false instead of failing
  for _ in $(seq 1 "${GUI_WAIT_TRIES:-300}"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The question is a window of its own, titled by its message.
focus_question() {
  local id
  id=$(xdotool search --onlyvisible --name "^Do you want to save" 2>/dev/null | tail -n 1 || true)
  [ -n "$id" ] && xdotool windowfocus "$id" 2>/dev/null || true
  sleep 0.2
}
# Ctrl+W brings the question; Escape (Cancel) keeps the session open.
asks_before_closing() {
  key ctrl+w
  wait_for "the unsaved-changes question after $1" question_showing
  shot "question-$2"
  # On a loaded display the question can be drawn before it holds the
  # keyboard, and an Escape then is lost: pressed again while it shows.
  local tries
  for tries in 1 2 3; do
    focus_question
    xdotool key Escape
    GUI_WAIT_TRIES=50 wait_quietly question_closed && break
  done
  wait_for "the question to close" question_closed
  showing session.window || fail "Cancel closed the session"
}
modified() { stat -c %Y "$SESSION"; }

SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Fixture/Audio"
SESSION="$SESSIONS/Fixture.dravoedit"
AUDIO="$SESSIONS/Fixture/Audio/loop.wav"
echo '{}' >"$SESSIONS/Fixture.dravoedit.metadata.json"
python3 - "$AUDIO" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
frames = bytearray()
for i in range(44100 * 4):
    v = int(32767 * 0.5 * math.sin(2 * math.pi * 220 * i / 44100))
    frames += struct.pack("<hh", v, v)
w.writeframes(bytes(frames)); w.close()
PY
# Faders never touched: the volume plug-ins hold no level of their own.
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
    <AUDIOCLIP id="1002" name="Loop take" source="$AUDIO" start="0" length="4"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006"/>
    <PLUGIN type="level" id="1008"/>
    <MIDICLIP id="1004" name="Chords" start="4" length="4">
      <SEQUENCE>
        <NOTE p="60" b="0" l="1" v="100" c="0"/>
        <NOTE p="64" b="1" l="1" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>
XML
touch -d '2025-03-07 21:05' "$SESSION"

open_session "$SESSION" 1400 800
wait_for "the clips" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 2 ]"
wait_for "the assistant pane" showing session.assistantPane
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null || fail "no assistant pane toggle"
wait_for "the assistant pane to close" hidden session.assistantPane
sleep 1
DRUMS=$("$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "track.sidebar.\([0-9]*\)".*/\1/p' | head -n 1)
[ -n "$DRUMS" ] || fail "no track header"
shot opened

# The names the session stores, on the clips and in the probe of clips.
names=$(probe_value uitest.clipProbe "','.join(sorted(c['name'] for c in d['clips']))")
[ "$names" = "Chords,Loop take" ] || fail "the clips are named \"$names\", not the session's names"
"$PROBE" "$APP_PID" locate "Loop take" >/dev/null || fail "no clip titled \"Loop take\""
"$PROBE" "$APP_PID" locate "Chords" >/dev/null || fail "no clip titled \"Chords\""

# The untouched faders read what the engine applies: 0 dB. The routing
# box reads "<volume> | <pan>".
volume_is() { [ "$(value "track.io.$DRUMS" 2>/dev/null | sed 's/ | .*//')" = "$1" ]; }
wait_for "the Drums readout at 0 dB" volume_is "0.0"
"$PROBE" "$APP_PID" tree | grep -q '"value": "-13.9 | ' && fail "a track reads vol -13.9"
# A drag down lowers the level; an Alt-click on the row puts it back at 0 dB.
IX=$(field "track.io.$DRUMS" x)
IY=$(field "track.io.$DRUMS" y)
IH=$(field "track.io.$DRUMS" height)
# The volume row: under the two routing menus, 54 points into the box.
VX=$((IX + 50))
VY=$((IY + 58))
focus
xdotool mousemove "$VX" "$VY"
sleep 0.2
xdotool mousedown 1
for step in 5 10 15 20 25 30; do
  xdotool mousemove "$VX" $((VY + step))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
volume_is "0.0" && fail "a drag down did not lower the level (the row at $VX $VY in a box $IH high)"
shot lowered
xdotool mousemove "$VX" "$VY"
sleep 0.2
xdotool keydown alt click 1 keyup alt
wait_for "the reset to 0 dB" volume_is "0.0"
shot reset

# Every edit marks the session changed: the question comes for each.
key ctrl+s
wait_for "the first save" sh -c "[ \$(stat -c %Y '$SESSION') != \$(date -d '2025-03-07 21:05' +%s) ]"
click_at $(where "track.muteButton.$DRUMS")
wait_for "muted" has_value "track.muteButton.$DRUMS" muted
asks_before_closing "a mute" mute
key ctrl+s
sleep 1
read -r CX CY CW CH <<<"$("$PROBE" "$APP_PID" find "clip.1002" | python3 -c 'import json,sys; b=json.load(sys.stdin)["bounds"]; print(b["x"], b["y"], b["width"], b["height"])')"
[ -n "$CW" ] || fail "no view of the clip Loop take"
focus
xdotool mousemove $((CX + 30)) $((CY + 9))
sleep 0.2
xdotool mousedown 1
for i in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((CX + 30 + 12 * i)) $((CY + 9))
  sleep 0.08
done
xdotool mouseup 1
wait_for "the clip moved" sh -c "[ \"\$('$PROBE' '$APP_PID' find uitest.clipProbe | python3 -c \"import json,sys; d=json.loads(json.load(sys.stdin)['text']); print([c['startTime'] for c in d['clips'] if c['id'] == '1002'][0] > 0.1)\")\" = True ]"
asks_before_closing "a clip move" clip-move

# Musical typing on: Ctrl+S saves, typed in the main window and in the panel.
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null || fail "no keyboard button"
wait_for "musical typing on" state_is isMidiKeyboardMode true
wait_for "the typing panel" sh -c "xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"
before=$(modified)
sleep 1.1
key ctrl+s
wait_for "the save with musical typing on" sh -c "[ \$(stat -c %Y '$SESSION') != $before ]"
click_at $(where "track.muteButton.$DRUMS")
wait_for "unmuted" has_value "track.muteButton.$DRUMS" unmuted
PANEL=$(visible_window '^Musical Typing$')
before=$(modified)
sleep 1.1
xdotool windowfocus "$PANEL" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+s
wait_for "the save from the typing panel" sh -c "[ \$(stat -c %Y '$SESSION') != $before ]"
shot typing-saved
grep -q 'mute="1"' "$SESSION" && fail "the saved session still holds the mute"
state_is isMidiKeyboardMode true || fail "Ctrl+S turned musical typing off"
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null
wait_for "the panel to close" sh -c "! xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"

# A new MIDI track gets "All MIDI Ins" and the MIDI track before it keeps it.
track_ids() { "$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "track.sidebar.\([0-9]*\)".*/\1/p' | sort -u; }
new_track() { # new_track IDS_BEFORE: the one header id that was not there before
  comm -13 <(echo "$1") <(track_ids) | head -n 1
}
BEFORE=$(track_ids)
COUNT=$(state trackCount)
key ctrl+m
wait_for "a new track" state_is trackCount $((COUNT + 1))
wait_for "the new track's header" sh -c "[ \$(\"$PROBE\" \"$APP_PID\" tree | grep -c '\"id\": \"track.sidebar.[0-9]') -gt $(echo "$BEFORE" | wc -l) ]"
FIRST=$(new_track "$BEFORE")
[ -n "$FIRST" ] || fail "no header for the new MIDI track"
wait_for "All MIDI Ins on the new MIDI track" has_value "track.io.inputMenu.$FIRST" "All MIDI Ins"
BEFORE=$(track_ids)
key ctrl+m
wait_for "a second new track" state_is trackCount $((COUNT + 2))
wait_for "the second new track's header" sh -c "[ \$(\"$PROBE\" \"$APP_PID\" tree | grep -c '\"id\": \"track.sidebar.[0-9]') -gt $(echo "$BEFORE" | wc -l) ]"
SECOND=$(new_track "$BEFORE")
wait_for "All MIDI Ins on the second new MIDI track" has_value "track.io.inputMenu.$SECOND" "All MIDI Ins"
sleep 1
has_value "track.io.inputMenu.$FIRST" "All MIDI Ins" || fail "the first MIDI track lost All MIDI Ins: $(value "track.io.inputMenu.$FIRST")"
shot midi-inputs

# Closed with "Don't Save", then a double click on the session's row: the
# session opens again, twice over.
for round in 1 2; do
  key ctrl+w
  wait_for "the question on closing (round $round)" question_showing
  click_at $(where "Don't Save")
  wait_for "the start screen (round $round)" showing session.row.Fixture
  read -r RX RY <<<"$(where session.row.Fixture)"
  xdotool mousemove "$RX" "$RY"
  sleep 0.1
  xdotool click --repeat 2 --delay 80 1
  wait_for "the session opened from its row (round $round)" showing session.window
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended on the double click (round $round)"
  shot reopened-$round
  # The MIDI tracks were not saved; a new audio track to close away.
  wait_for "the reopened session's tracks (round $round)" sh -c "'$PROBE' '$APP_PID' locate track.sidebar.$DRUMS >/dev/null"
  COUNT=$(state trackCount)
  key ctrl+n
  wait_for "a new track to close away (round $round)" state_is trackCount $((COUNT + 1))
done

# Back on the start screen: a rename from the row's menu moves the sidecar.
key ctrl+w
wait_for "the question on the last close" question_showing
click_at $(where "Don't Save")
wait_for "the start screen" showing session.row.Fixture
sleep 1

# Opened and closed untouched, three times: nothing to save, no question.
# The session holds three MIDI tracks saved without an input, as a session
# was left whose "All MIDI Ins" went from one MIDI track to the next at each
# opening: each gets it as the session opens, and that is no change of the
# person's.
python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
edit = tree.getroot()
for parent in list(edit.iter()):
    for child in list(parent):
        if child.tag in ("INPUTDEVICES", "INPUTDEVICE"):
            parent.remove(child)
for n, name in ((1101, "Pads"), (1102, "Lead")):
    ET.SubElement(edit, "TRACK", { "id": str(n), "name": name, "tags": "midi" })
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
PY
grep -q 'INPUTDEVICE' "$SESSION" && fail "the session still holds inputs"
for round in 1 2 3; do
  read -r RX RY <<<"$(where session.row.Fixture)"
  xdotool mousemove "$RX" "$RY"
  sleep 0.1
  xdotool click --repeat 2 --delay 80 1
  wait_for "the session opened untouched (round $round)" showing session.window
  wait_for "its tracks (round $round)" sh -c "'$PROBE' '$APP_PID' locate track.sidebar.$DRUMS >/dev/null"
  # Past the mixer's routing sync.
  sleep 2
  key ctrl+w
  GUI_WAIT_TRIES=100 wait_quietly showing session.row.Fixture || {
    question_showing && shot untouched-question-$round
    fail "closing the untouched session did not go straight to the start screen (round $round)"
  }
  question_showing && fail "closing the untouched session asked about changes (round $round)"
done
shot untouched-closed
click_at $(where More)
for _ in 1 2 3; do
  xdotool key Down
  sleep 0.1
done
xdotool key Return
sleep 1
xdotool key ctrl+a
sleep 0.3
xdotool type --delay 30 'Late Night'
sleep 0.5
xdotool key Return
wait_for "the renamed file" test -f "$SESSIONS/Late Night.dravoedit"
wait_for "the sidecar moved with the file" test -f "$SESSIONS/Late Night.dravoedit.metadata.json"
[ ! -e "$SESSIONS/Fixture.dravoedit.metadata.json" ] || fail "the sidecar stayed under the old name"
wait_for "the folder moved with the file" test -f "$SESSIONS/Late Night/Audio/loop.wav"
shot renamed
echo "session_changes: clip names, levels, the question after edits (and none after an untouched open), saves with musical typing, MIDI inputs, reopening and the rename worked"
