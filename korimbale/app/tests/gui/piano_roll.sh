#!/usr/bin/env bash
# The piano roll as a person meets it, on the X display: a fixture session
# with a MIDI clip at 2 s (so clip time and session time differ). A double
# click on the clip opens the panel; a note drawn with the pencil, a drag of
# two beats, a resize, a velocity drag, Delete, Ctrl+C and Ctrl+V at the
# cursor; Ctrl+C in a text field copies text and leaves the notes' clipboard
# alone; a key of the keyboard plays on the track; Ctrl+Z undoes one
# gesture. Every value is read back through the probe (the roll shows what
# the engine holds after each edit) and the saved session. Screenshots in
# the build folder.
#   piano_roll.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin piano_roll piano-roll "$@"
GUI_WAIT_TRIES=600

SESSION="$HOME/Music/Korimbale/Sessions/Roll.dravoedit"
mkdir -p "$HOME/Music/Korimbale/Sessions/Roll/Audio"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1005" name="Keys" tags="midi">
    <MIDICLIP id="1006" name="Chords" start="2" length="8">
      <SEQUENCE>
        <NOTE p="60" b="0" l="1" v="100" c="0"/>
        <NOTE p="64" b="2" l="1" v="90" c="0"/>
        <NOTE p="67" b="4" l="2" v="70" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>
XML

midi_value() { probe_json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["text"])'; }
# The roll's value: {"notes": [[pitch, start, length, velocity]...], "selected", "cursor", "ppu", "row", "hx", "vy"}.
roll() { value pianoRollContent | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); print($1)"; }
# The notes, sorted; lengths to the nearest half unit, as a resize is not
# snapped and follows the pointer's whole points (a fraction of a unit).
notes() { roll 'sorted((p, s, round(l * 2) / 2, v) for p, s, l, v in d["notes"])'; }
# The screen point of a grid position (units) and a pitch, in the middle of its row.
point_of() {
  local GX GY GW GH
  read -r GX GY GW GH <<<"$(bounds_of pianoRollContent)"
  roll "'%d %d' % ($GX + $1 * d['ppu'] - d['hx'] + ${3:-3}, $GY + (127 - $2) * d['row'] - d['vy'] + d['row'] / 2)"
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 900
wait_for "the clip" sh -c "'$PROBE' '$APP_PID' tree 2>/dev/null | grep -q '\"id\": \"clip\\.'"
wait_for "the assistant pane" showing session.assistantPane
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null || fail "no assistant pane toggle"
wait_for "the assistant pane to close" hidden session.assistantPane
sleep 1

# A double click on the clip opens the panel under the arrangement.
CLIP=$("$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    yield n
    for c in n.get("children", []):
        yield from walk(c)
for w in json.load(sys.stdin)["windows"]:
    for n in walk(w):
        if n.get("id", "").startswith("clip.") and n["id"].count(".") == 1 and n.get("showing"):
            print(n["id"]); sys.exit(0)
')
[ -n "$CLIP" ] || fail "no clip view"
read -r CX CY CW CH <<<"$(bounds_of "$CLIP")"
focus
xdotool mousemove $((CX + CW / 3)) $((CY + CH * 3 / 4))
sleep 0.3
xdotool click --repeat 2 --delay 80 1
wait_for "the piano roll" showing editor.midiDetailView
becomes 3 "the clip's notes in the roll" roll 'len(d["notes"])'
becomes "${CLIP#clip.}" "the probe's focused clip" midi_value midi.focusedClipId
becomes 3 "the probe's note count of the opened clip" midi_value midi.focusedClipNoteCount
[ "$(notes)" = "[(60, 0.0, 16.0, 100), (64, 32.0, 16.0, 90), (67, 64.0, 32.0, 70)]" ] || fail "the roll shows $(notes)"
shot opened

# The pencil: a note at beat 6 (grid of quarters) on pitch 72, velocity 80.
"$PROBE" "$APP_PID" press midiDetail.tool.pencil >/dev/null
read -r PX PY <<<"$(point_of 97 72)"
click_at "$PX" "$PY"
becomes "[(60, 0.0, 16.0, 100), (64, 32.0, 16.0, 90), (67, 64.0, 32.0, 70), (72, 96.0, 16.0, 80)]" "after the pencil" notes
"$PROBE" "$APP_PID" press midiDetail.tool.pointer >/dev/null
shot pencil

# A drag of two beats: the first note from 0 to 32 units. Once, in a whole
# suite on two loaded cores, this drag reached nothing (no edit, the note in
# place) and the cause was not found: then the roll's state is printed and
# the drag made once more from the note's place (a first drag that landed
# late has moved the note away from there, so nothing moves twice).
MOVED="[(60, 32.0, 16.0, 100), (64, 32.0, 16.0, 90), (67, 64.0, 32.0, 70), (72, 96.0, 16.0, 80)]"
read -r X0 Y0 <<<"$(point_of 0 60 4)"
PPU=$(roll 'd["ppu"]')
drag "$X0" "$Y0" "$(python3 -c "print(int($X0 + 32 * $PPU))")" "$Y0"
TAKEN=""
for _ in $(seq 1 100); do
  [ "$(notes)" = "$MOVED" ] && { TAKEN=1; break; }
  sleep 0.1
done
if [ -z "$TAKEN" ]; then
  echo "piano_roll: the drag of two beats was not taken ($(roll '{k: d[k] for k in ("selected", "ppu", "hx", "vy")}'), notes $(notes)); dragging again" >&2
  read -r X0 Y0 <<<"$(point_of 0 60 4)"
  drag "$X0" "$Y0" "$(python3 -c "print(int($X0 + 32 * $PPU))")" "$Y0"
fi
becomes "$MOVED" "after a drag of two beats" notes

# Resize: the note of pitch 64 a beat longer through its handle.
"$PROBE" "$APP_PID" press midiDetail.tool.resize >/dev/null
read -r RX RY <<<"$(point_of 48 64 -3)"
drag "$RX" "$RY" "$(python3 -c "print(int($RX + 16 * $PPU))")" "$RY"
becomes "[(60, 32.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 70), (72, 96.0, 16.0, 80)]" "after a resize" notes
"$PROBE" "$APP_PID" press midiDetail.tool.pointer >/dev/null

# Velocity: the bar of the note of pitch 67 dragged up 10 points in the 60-point lane (31 steps).
read -r LX LY LW LH <<<"$(bounds_of midiDetail.velocityLane)"
read -r GX GY GW GH <<<"$(bounds_of pianoRollContent)"
BX=$(roll "int($GX + 64 * d['ppu'] - d['hx'] + 4)")
drag "$BX" $((LY + LH - 15)) "$BX" $((LY + LH - 25))
becomes "[(60, 32.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 101), (72, 96.0, 16.0, 80)]" "after a velocity drag" notes
shot velocity

# Delete: the pencil's note selected by a click, then the Delete key.
read -r DX DY <<<"$(point_of 97 72)"
click_at "$DX" "$DY"
becomes 1 "one note selected" roll 'd["selected"]'
focus
xdotool key Delete
becomes "[(60, 32.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 101)]" "after Delete" notes

# Ctrl+C on the note of pitch 60, the cursor at beat 9 (128 units), Ctrl+V: a copy there with its velocity.
read -r NX NY <<<"$(point_of 33 60)"
click_at "$NX" "$NY"
focus
xdotool key ctrl+c
read -r EX EY <<<"$(point_of 128 62 0)"
click_at "$EX" "$EY"
becomes 128.0 "the cursor at the click" roll 'round(d["cursor"], 1)'
focus
xdotool key ctrl+v
becomes "[(60, 32.0, 16.0, 100), (60, 128.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 101)]" "after Ctrl+V" notes
becomes 1 "the pasted note alone selected" roll 'd["selected"]'
shot pasted

# Ctrl+Z undoes the paste, one gesture, and nothing before it.
focus
xdotool key ctrl+z
becomes "[(60, 32.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 101)]" "after one Ctrl+Z" notes

# Ctrl+C in a text field copies its text: the notes' clipboard keeps the note of pitch 60.
read -r NX NY <<<"$(point_of 65 67)"
click_at "$NX" "$NY"
becomes 1 "the note of pitch 67 selected" roll 'd["selected"]'
# The library's search field (the assistant's composer, shown beside it in a
# build without an account service, is another text field).
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null
wait_for "the library pane" showing session.libraryPane
wait_for "the library's search field" showing library.search
FIELD=$(where library.search)
[ -n "$FIELD" ] || fail "no text field in the window"
read -r TX TY <<<"$FIELD"
click_at "$TX" "$TY"
xdotool type --delay 40 "words"
xdotool key ctrl+a ctrl+c End ctrl+v
sleep 0.5
becomes 1 "the field's own paste" sh -c "'$PROBE' '$APP_PID' tree | grep -c '\"text\": \"wordswords\"' || true"
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null
wait_for "the library pane to close" hidden session.libraryPane
read -r EX EY <<<"$(point_of 160 62 0)"
click_at "$EX" "$EY"
focus
xdotool key ctrl+v
becomes "[(60, 32.0, 16.0, 100), (60, 160.0, 16.0, 100), (64, 32.0, 32.0, 90), (67, 64.0, 32.0, 101)]" "the notes' clipboard after Ctrl+C in a text field" notes

# A key of the keyboard plays on the track's instrument through the engine.
# A tapped note previews too: the key's is a preview more than before.
previews() { grep -c "Triggered note preview: track=" "$WORK/app.log" || true; }
BEFORE=$(previews)
read -r KX KY KW KH <<<"$(bounds_of midiDetail.keyboard)"
click_at $((KX + KW - 8)) $((KY + KH / 2))
more_previews() { [ "$(previews)" -gt "$BEFORE" ]; }
wait_for "the key's preview" more_previews
shot keyboard

# Saved: the engine's notes in the session file, clip time 2 s on.
focus
xdotool key ctrl+s
saved() {
  python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
# To the nearest 1/20 beat: the drags and the resize above follow the
# pointer's whole points, a few thousandths of a beat off the grid.
near = lambda x: round(float(x) * 20) / 20
print(sorted((int(n.get("p")), near(n.get("b")), near(n.get("l")), int(n.get("v"))) for n in root.iter("NOTE")))
PY
}
becomes "[(60, 2.0, 1.0, 100), (60, 10.0, 1.0, 100), (64, 2.0, 2.0, 90), (67, 4.0, 2.0, 101)]" "the saved notes" saved
shot saved
