#!/usr/bin/env bash
# MIDI clips draw their notes on the arrangement from the start, on a
# display with or without a window manager (openbox, started for this test
# alone, with "wm"): the demo beat, installed at a first start and opened at
# the next, shows the notes of its "Drums" and "Bass" clips at once, before
# any clip was opened in the piano roll (a clip's body shows more than its
# fill); a note drawn with the piano roll's pencil shows in the clip once
# the roll is closed, and after Ctrl+Z (the roll closed, the engine's notes changed
# behind the clip) the clip draws as it did before. Screenshots in the
# build folder.
#   midi_clip_notes.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
GUI_FIRST_START=1
gui_begin "midi_clip_notes ($MODE)" "midi-clip-notes-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600
gui_settings has_completed_onboarding=true

[ "$MODE" = wm ] && start_window_manager

DEMO_FOLDER="$HOME/Music/Korimbale/Demo Sessions"
DEMO="$DEMO_FOLDER/Star Wars Beat.dravoedit"

# The first start installs the demo beat (its session and its audio).
"$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
APP_PID=$!
installed() { [ -f "$DEMO" ] && ls "$DEMO_FOLDER/Star Wars Beat/Audio/"*.wav >/dev/null 2>&1; }
wait_for "the demo beat installed" installed
sleep 1
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

open_session "$DEMO" 1400 800
wait_for "the assistant pane, opened once the window is wired" showing session.assistantPane
wait_for "the clips" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 3 ]"
DRUMS=$(clip_at 0 0)
BASS=$(clip_at 1 0)

# The roll's value: {"notes": [[pitch, start, length, velocity]...], "ppu", "row", "hx", "vy"}.
roll() { value pianoRollContent | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); print($1)"; }
# The screen point of a grid position (units) and a pitch, in the middle of its row.
point_of() {
  local GX GY GW GH
  read -r GX GY GW GH <<<"$(bounds_of pianoRollContent)"
  roll "'%d %d' % ($GX + $1 * d['ppu'] - d['hx'] + 3, $GY + (127 - $2) * d['row'] - d['vy'] + d['row'] / 2)"
}

# body_colours ID: the colours the body of that clip shows on the screen,
# below its header and inside its edges (the first 400 points of it). A
# body drawn with its fill alone shows one.
body_colours() {
  local x y w h dx dy
  read -r x y w h <<<"$(bounds_of "clip.$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  [ "$w" -gt 400 ] && w=400
  import -window root "$WORK/body.png"
  convert "$WORK/body.png" -crop "$((w - 8))x$((h - 26))+$((x + dx + 4))+$((y + dy + 22))" +repage -format %k info:
}
notes_drawn() { [ "$(body_colours "$1" 2>/dev/null)" -ge 4 ]; }
# body_notes ID FILE: where the clip's body shows its notes (its dark
# pixels), whether the clip is selected (a white body) or not.
body_notes() {
  local x y w h dx dy
  read -r x y w h <<<"$(bounds_of "clip.$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  [ "$w" -gt 400 ] && w=400
  import -window root "$WORK/body.png"
  convert "$WORK/body.png" -crop "$((w - 8))x$((h - 26))+$((x + dx + 4))+$((y + dy + 22))" +repage -colorspace Gray -threshold 25% "$2"
}
# per_mille A B: of the pixels of two such pictures, how many in a thousand
# differ. Notes stacked on one pitch may be drawn in another order after a
# read from the engine, which moves a few edge pixels; a note added or taken
# away moves every note of the roll (its pitch range changes) or a note's
# whole length.
per_mille() {
  local differ total
  differ=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  total=$(identify -format '%[fx:w*h]' "$1")
  echo $((differ * 1000 / total))
}

# Both MIDI clips show their notes without a click on them.
for clip in "$DRUMS" "$BASS"; do
  GUI_WAIT_TRIES=100 wait_quietly notes_drawn "$clip" || { shot demo-empty; fail "the MIDI clip $clip shows no notes after the demo opened (its body shows $(body_colours "$clip") colour(s))"; }
done
[ "$(probe_value uitest.midiProbe 'd["midi.isMidiDetailOpen"]' 2>/dev/null || echo 0)" != 1 ] || fail "the piano roll opened by itself"
sleep 0.5
shot demo

# A note drawn in the piano roll, then the roll closed: the clip shows it.
# The roll is opened on the first MIDI clip (Drums) by the probe's button,
# so the arrangement's cursor stays where it is.
roll_has_notes() { [ "$(roll 'len(d["notes"])' 2>/dev/null || echo 0)" -gt 0 ]; }
body_notes "$DRUMS" "$WORK/drums-before.png"
press uitest.openFirstMidiClip
wait_for "the piano roll" showing editor.midiDetailView
wait_for "the clip's notes in the roll" roll_has_notes
sleep 0.5
# The pencil: a note two semitones above the highest, on the clip's second
# beat (unit 8), inside the clip.
NOTES=$(roll 'len(d["notes"])')
PITCH=$(roll 'min(127, max(p for p, s, l, v in d["notes"]) + 2)')
press midiDetail.tool.pencil
read -r NX NY <<<"$(point_of 8 "$PITCH")"
click_at "$NX" "$NY"
becomes $((NOTES + 1)) "the note drawn with the pencil" roll 'len(d["notes"])'
press midiDetail.tool.pointer
press midiDetail.close
wait_for "the piano roll closed" hidden editor.midiDetailView
changed_from_before() { body_notes "$DRUMS" "$WORK/drums-now.png" && [ "$(per_mille "$WORK/drums-before.png" "$WORK/drums-now.png")" -ge 20 ]; }
wait_for "the added note in the clip" changed_from_before
shot note-added

# Ctrl+Z with the roll closed: the engine's notes change behind the clip,
# which draws them as they are again.
key ctrl+z
back_as_before() { body_notes "$DRUMS" "$WORK/drums-now.png" && [ "$(per_mille "$WORK/drums-before.png" "$WORK/drums-now.png")" -le 5 ]; }
GUI_WAIT_TRIES=100 wait_quietly back_as_before || { shot undone; fail "the Drums clip still draws the note undone ($(per_mille "$WORK/drums-before.png" "$WORK/drums-now.png") in a thousand of its pixels differ)"; }
shot undone

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "midi_clip_notes ($MODE): the demo's MIDI clips showed their notes at once, and a note added and undone was drawn and taken back; screenshots in $OUT"
