#!/usr/bin/env bash
# Drives the lanes of an open session on the X display: a fixture session
# with an audio clip, a MIDI clip and a loop range, opened from the command
# line, with a change to 2/4 at bar 2 and a tempo change after it. The
# ruler's bar labels follow both; a ruler click moves the start marker and
# the position readout (through the changes), a click at a bar after the
# time-signature change puts the marker where that bar is, a
# drag of the loop range changes the engine's loop, the tempo field takes
# 128 and the saved session holds it, past the tempo change the field shows
# and edits the later tempo, mute, solo and arm reach the engine,
# an Alt-click adds an automation point that the engine's curve then holds,
# "No Output" disconnects the track in the saved session, record starts and
# stop ends a recording, the keyboard button opens the musical typing panel.
# Screenshots in the build folder.
#   lanes.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin lanes lanes "$@"
# A probe answer takes a moment with a full tree: at least 20 s of tries.
GUI_WAIT_TRIES=200
meter_moved() {
  local v
  v=$(value "track.meter.$DRUMS" 2>/dev/null)
  [ -n "$v" ] && [ "$v" != "0.000 0.000" ]
}
# The master row's meter shows the mixer's polled master levels.
master_meter_moved() {
  local v
  v=$(value "track.meter.-1" 2>/dev/null)
  [ -n "$v" ] && [ "$v" != "0.000 0.000" ]
}

mkdir -p "$HOME/Music/Korimbale/Sessions/Fixture/Audio"
SESSION="$HOME/Music/Korimbale/Sessions/Fixture.dravoedit"
AUDIO="$HOME/Music/Korimbale/Sessions/Fixture/Audio/loop.wav"

# Four seconds of a decaying stereo tone, the right channel at half level.
python3 - "$AUDIO" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
frames = bytearray()
for i in range(44100 * 4):
    v = int(32767 * 0.8 * (1 - (i % 22050) / 22050) * math.sin(2 * math.pi * 220 * i / 44100))
    frames += struct.pack("<hh", v, v // 2)
w.writeframes(bytes(frames)); w.close()
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRANSPORT loopStart="2" loopEnd="6"/>
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TEMPO startBeat="8" bpm="60" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
    <TIMESIG numerator="2" denominator="4" startBeat="4"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums">
    <PLUGIN type="volume" id="1005" volume="0.37" pan="0"/>
    <PLUGIN type="level" id="1007"/>
    <AUDIOCLIP id="1002" name="Loop" source="$AUDIO" start="0" length="4"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006" volume="0.37" pan="0"/>
    <PLUGIN type="level" id="1008"/>
    <MIDICLIP id="1004" name="Chords" start="4" length="4">
      <SEQUENCE>
        <NOTE p="60" b="0" l="1" v="100" c="0"/>
        <NOTE p="64" b="1" l="1" v="100" c="0"/>
        <NOTE p="67" b="2" l="2" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
  <MARKERTRACK id="1010" name="Markers">
    <MARKERCLIP id="1011" name="Verse" start="1" length="4" markerID="1" sync="1"/>
  </MARKERTRACK>
</EDIT>
XML

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
xdotool windowfocus "$WINDOW" 2>/dev/null || true
wait_for "the lanes" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.'"
sleep 1
DRUMS=$("$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "track.sidebar.\([0-9]*\)".*/\1/p' | head -n 1)
[ -n "$DRUMS" ] || fail "no track header"
import -window root "$OUT/lanes-session.png"

# Bars of 2/4 from beat 4 (2 s), and from beat 8 (4 s) a beat lasts a second:
# bar 3 starts at 3 s, bar 4 at 4 s, bar 5 at 6 s, bar 6 at 8 s.
wait_for "the ruler's bars through both changes" sh -c "'$PROBE' '$APP_PID' find editor.timelineRuler | grep -q '\"text\": \"1@0 2@200 3@300 4@400 5@600 6@800'"
# A click in the ruler 3 s in (100 points a second from the lanes' left edge):
# the start marker, the time readout and then the position readout follow.
RULER_X=$(field editor.timelineRuler x)
RULER_Y=$(field editor.timelineRuler y)
click_at $((RULER_X + 300)) $((RULER_Y + 9))
wait_for "the start marker at 3 s" has_value editor.timelineRuler "3.000"
wait_for "the time readout at 3 s" sh -c "'$PROBE' '$APP_PID' find transport.timeReadout | grep -q '\"text\": \"0:03.00\"'"
wait_for "the position readout at 3.1.0" has_value transport.position "3.1.0"
# Past the tempo change 7 s is bar 5, beat 2.
click_at $((RULER_X + 700)) $((RULER_Y + 9))
wait_for "the start marker at 7 s" has_value editor.timelineRuler "7.000"
wait_for "the position readout at 5.2.0" has_value transport.position "5.2.0"
wait_for "the time signature at the playhead" has_value transport.timeSignature "2/4"
import -window root "$OUT/lanes-tempo-change.png"
# A click on bar 5's label: the marker goes where that bar is.
click_at $((RULER_X + 600 + 3)) $((RULER_Y + 9))
wait_for "the start marker at bar 5 (6 s)" has_value editor.timelineRuler "6.000"
wait_for "the position readout at 5.1.0" has_value transport.position "5.1.0"
import -window root "$OUT/lanes-time-signature.png"
# Back before the change: the tempo typed below is the first one's.
click_at $((RULER_X + 300)) $((RULER_Y + 9))
wait_for "the start marker back at 3 s" has_value editor.timelineRuler "3.000"

# The loop range (2 s to 6 s) dragged by its body one second to the right:
# the lane shows what the engine took (3 s to 7 s), and a click switches looping.
LOOP_X=$(field editor.loopMarkers x)
LOOP_Y=$(field editor.loopMarkers y)
xdotool mousemove $((LOOP_X + 400)) $((LOOP_Y + 9))
sleep 0.2
xdotool mousedown 1
for step in 20 40 60 80 100; do
  xdotool mousemove $((LOOP_X + 400 + step)) $((LOOP_Y + 9))
  sleep 0.05
done
xdotool mouseup 1
wait_for "the engine's loop at 3 s to 7 s" has_value editor.loopMarkers "3.000-7.000 off"
click_at $((LOOP_X + 500)) $((LOOP_Y + 9))
wait_for "looping on" has_value editor.loopMarkers "3.000-7.000 on"
# A handle let go lands on the beat it was let go in (Slip mode, 120 bpm
# there: a beat is 50 points): the start dragged 40 points to 3.4 s stays at
# 3 s, 60 points take it to 3.5 s.
drag_loop_start() {
  xdotool mousemove $((LOOP_X + 305)) $((LOOP_Y + 9))
  sleep 0.2
  xdotool mousedown 1
  for step in 10 20 30 $1; do
    xdotool mousemove $((LOOP_X + 305 + step)) $((LOOP_Y + 9))
    sleep 0.05
  done
  xdotool mouseup 1
}
if [ "$(value transport.gridMenu)" != "Slip" ]; then
  click_for_menu $(where transport.gridMenu) "the menu"
  xdotool key Down Return
  wait_for "Slip mode" has_value transport.gridMenu "Slip"
fi
drag_loop_start 40
sleep 1
[ "$(value editor.loopMarkers)" = "3.000-7.000 on" ] || fail "a 40-point drag of the loop start (to 3.4 s) left the loop at $(value editor.loopMarkers), not 3.000-7.000"
drag_loop_start 60
wait_for "the loop start at 3.5 s" has_value editor.loopMarkers "3.500-7.000 on"
import -window root "$OUT/lanes-loop-start-dragged.png"

# The tempo: a double click, 128, Return; saved, the session holds it.
read -r TX TY <<<"$(where transport.tempo)"
xdotool mousemove "$TX" "$TY"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "128"
xdotool key Return
wait_for "the tempo box at 128" has_value transport.tempo "128.0 BPM"
xdotool key ctrl+s
wait_for "the saved tempo" sh -c "grep -q 'bpm=\"128' '$SESSION'"
# Past the tempo change the box shows the later tempo, and a tempo typed
# there replaces that one (the first keeps 128).
click_at $((RULER_X + 700)) $((RULER_Y + 9))
wait_for "the tempo box at the later tempo" has_value transport.tempo "60.0 BPM"
xdotool mousemove "$TX" "$TY"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "90"
xdotool key Return
wait_for "the tempo box at 90" has_value transport.tempo "90.0 BPM"
xdotool key ctrl+s
wait_for "the saved later tempo" sh -c "grep -q 'bpm=\"90' '$SESSION' && grep -q 'bpm=\"128' '$SESSION'"
click_at $((RULER_X + 300)) $((RULER_Y + 9))
wait_for "the tempo box back at 128" has_value transport.tempo "128.0 BPM"

# Mute, solo and arm: the buttons show what the engine answers.
for button in mute solo arm; do
  click_at $(where "track.${button}Button.$DRUMS")
done
wait_for "muted" has_value "track.muteButton.$DRUMS" muted
wait_for "soloed" has_value "track.soloButton.$DRUMS" soloed
# Arming asks the engine, which arms only a track with an input: with no
# input here the button keeps showing the engine's answer.
wait_for "the engine asked to arm" grep -q "armTrack.*track: 1001\|armTrack.*1001" "$WORK/app.log"
has_value "track.armButton.$DRUMS" unarmed || fail "the arm button shows armed for a track the engine did not arm"
click_at $(where "track.muteButton.$DRUMS")
wait_for "unmuted" has_value "track.muteButton.$DRUMS" unmuted

# The volume lane: chosen from the lane-mode menu, then an Alt-click adds a
# point, which comes back in the engine's curve.
click_for_menu $(where "track.laneMode.$DRUMS") "the menu"
xdotool key Down Down Return
wait_for "the volume lane" sh -c "'$PROBE' '$APP_PID' locate track.automation.$DRUMS >/dev/null"
AX=$(field "track.automation.$DRUMS" x)
AY=$(field "track.automation.$DRUMS" y)
AH=$(field "track.automation.$DRUMS" height)
xdotool mousemove $((AX + 150)) $((AY + AH / 4))
sleep 0.2
xdotool keydown alt click 1 keyup alt
wait_for "the engine's curve with one point" has_value "track.automation.$DRUMS" "1 points"
xdotool mousemove $((AX + 450)) $((AY + AH / 2))
sleep 0.2
xdotool keydown alt click 1 keyup alt
wait_for "the engine's curve with two points" has_value "track.automation.$DRUMS" "2 points"
sleep 0.5
import -window root "$OUT/lanes-automation.png"

# The meters move while the engine plays, where it has an audio device.
if [ "$(value "track.io.outputMenu.$DRUMS")" != "No Output" ]; then
  ZX=$(field editor.timelineRuler x)
  click_at $((ZX + 5)) $((RULER_Y + 9))
  click_at $(where transport.playButton)
  wait_for "playing" has_value transport.playButton playing
  wait_for "the meter to move" meter_moved
  wait_for "the master's meter to move" master_meter_moved
  import -window root "$OUT/lanes-playing.png"
  click_at $(where transport.stopButton)
else
  echo "lanes: the engine has no audio output here; the meters are not checked"
fi

# The section chip's menu: "Rename", and "Delete" in the destructive colour.
SX=$(field editor.sectionMarkers x)
SY=$(field editor.sectionMarkers y)
xdotool mousemove $((SX + 100 + 12)) $((SY + 9))
sleep 0.2
xdotool click 3
sleep 0.5
import -window root "$OUT/lanes-section-menu.png"
xdotool key Escape
sleep 0.3

# "No Output" from the output menu disconnects the track in the engine: the
# header shows what the engine reports, and the saved session holds it.
click_for_menu $(where "track.io.outputMenu.$DRUMS") "the menu"
sleep 0.5
import -window root "$OUT/lanes-output-menu.png"
xdotool key Down Return
wait_for "the output menu at No Output" has_value "track.io.outputMenu.$DRUMS" "No Output"
xdotool key ctrl+s
wait_for "the saved disconnected output" sh -c "grep -q 'disconnected=\"1\"' '$SESSION'"

# Record goes through the edit view model and takes the first armed track
# (the MIDI one: it needs no audio input): the button shows recording, and
# a click on stop ends it.
click_at $(where track.armButton.1003)
wait_for "the MIDI track armed" has_value track.armButton.1003 armed
click_at $(where transport.recordButton)
wait_for "recording" has_value transport.recordButton recording
click_at $(where transport.stopButton)
wait_for "the recording ended" has_value transport.recordButton notRecording

# The keyboard button opens the musical typing panel.
click_at $(where transport.keyboardButton)
wait_for "the musical typing panel" sh -c "xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"
sleep 0.5
import -window root "$OUT/lanes-musical-typing.png"
click_at $(where transport.keyboardButton)

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "lanes: all checks passed"
