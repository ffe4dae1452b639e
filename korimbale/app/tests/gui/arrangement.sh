#!/usr/bin/env bash
# Drives the arrangement editor of the built program on the X display, with
# a private home and a fixture session of three tracks with one MIDI clip
# each: "=" and "-" zoom, "s" splits the clip under the cursor, a header
# drag reorders two tracks in the engine, a plug-in dragged from the library
# lands on a track, dropped files become tracks (one of no kind the session
# takes is named in a notice), space plays (the playhead
# moves) and stops. What to click and what to check come from the test probe
# (scripts/uiprobe); screenshots of each step go to the screenshot folder.
#   arrangement.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin arrangement arrangement "$@"
SESSION="$HOME/Music/Korimbale/Sessions/Groove.dravoedit"
cat >"$SESSION" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<EDIT projectID="1/1">
  <TRACK id="1001" name="Drums">
    <MIDICLIP id="1101" name="Beat" start="0" length="4">
      <SEQUENCE><NOTE p="36" b="0" l="1" v="100" c="0"/><NOTE p="38" b="2" l="1" v="100" c="0"/></SEQUENCE>
    </MIDICLIP>
  </TRACK>
  <TRACK id="1002" name="Bass">
    <MIDICLIP id="1102" name="Line" start="2" length="4">
      <SEQUENCE><NOTE p="40" b="0" l="2" v="90" c="0"/></SEQUENCE>
    </MIDICLIP>
  </TRACK>
  <TRACK id="1003" name="Keys">
    <MIDICLIP id="1103" name="Chords" start="1" length="6">
      <SEQUENCE><NOTE p="60" b="0" l="4" v="80" c="0"/><NOTE p="64" b="0" l="4" v="80" c="0"/></SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>
XML

# Up to a minute: the engine's start (devices, plug-in scan) is slow on a busy machine.
GUI_WAIT_TRIES=600
click() {
  focus
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.5
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
xdotool windowsize "$WINDOW" 1400 800 2>/dev/null || true
wait_for "the arrangement" sh -c "'$PROBE' '$APP_PID' locate editor.timelineScrollView >/dev/null 2>&1"
for _ in $(seq 1 100); do
  [ "$(probe_value uitest.clipProbe 'd["clipCount"]' 2>/dev/null || echo 0)" = 3 ] && break
  sleep 0.1
done
[ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 3 ] || fail "the fixture's clips are not shown: $(text_of uitest.clipProbe)"
[ "$(probe_value uitest.engineProbe '",".join(d["tracks"])')" = "Drums,Bass,Keys" ] || fail "tracks: $(text_of uitest.engineProbe)"
for id in editor editor.trackHeaders editor.timelineRulerClickArea editor.rulerRows editor.playhead sidebar.addTrackMenu; do
  "$PROBE" "$APP_PID" locate "$id" >/dev/null || fail "nothing showing with id $id"
done
sleep 1
shot opened

# A click on the empty timeline below the lanes gives the arrangement the keyboard.
read -r VX VY VW VH <<<"$(bounds_of editor.timelineScrollView)"
click $((VX + VW / 2)) $((VY + VH - 40))

# Zoom: "=" by 1.2, "-" back.
zoom() { probe_value uitest.clipProbe 'round(d["zoomLevel"], 4)'; }
[ "$(zoom)" = 2.0 ] || fail "the session did not open at zoom 2: $(zoom)"
key equal
becomes 2.4 "= did not zoom in" zoom
shot zoomed-in
key minus
key minus
becomes 1.6667 "- did not zoom out" zoom
key equal
becomes 2.0 "= after - did not return to 2" zoom

# The first component (the topmost on screen) whose id begins with a prefix.
first_with_prefix() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json,sys
prefix = sys.argv[1]
found = []
def walk(n):
    if n.get("id","").startswith(prefix) and n.get("showing"): found.append((n["bounds"]["y"], n["id"]))
    for c in n.get("children",[]): walk(c)
for w in json.load(sys.stdin)["windows"]: walk(w)
print(sorted(found)[0][1] if found else "")' "$1"
}

# Split: a click on the first lane after its clip puts the cursor on that
# lane; a click on the ruler at 1.5 s moves the cursor there; "s" cuts the
# lane's clip under it.
LANE=$(first_with_prefix track-)
[ -n "$LANE" ] || fail "no lane shows"
read -r LX LY LW LH <<<"$(bounds_of "$LANE")"
read -r RX RY RW RH <<<"$(bounds_of editor.timelineRulerClickArea)"
PPS=$(probe_value uitest.clipProbe 'd["pixelsPerSecond"]')
click "$(python3 -c "print(int($LX + 5.2 * $PPS))")" $((LY + LH / 2))
becomes 0 "the click did not put the cursor on the first lane" probe_value uitest.clipProbe 'd["cursorTrackIndex"]'
click "$(python3 -c "print(int($RX + 1.5 * $PPS))")" $((RY + RH / 2))
becomes 1.5 "the ruler click did not move the cursor to 1.5 s" probe_value uitest.clipProbe 'd["cursorTime"]'
key s
for _ in $(seq 1 100); do
  [ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 4 ] && break
  sleep 0.2
done
[ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 4 ] || fail "s did not split: $(text_of uitest.clipProbe)"
sleep 1
FIRST=$(probe_value uitest.clipProbe 'sorted((c["startTime"], c["duration"]) for c in d["clips"] if c["trackId"] == 0)')
[ "$FIRST" = "[(0.0, 1.5), (1.5, 2.5)]" ] || fail "the halves are not 0-1.5 and 1.5-4: $FIRST"
shot split

# Reorder: drag the first header row down onto the second.
read -r HX HY HW HH <<<"$(bounds_of "$(first_with_prefix track.sidebar.)")"
focus
xdotool mousemove $((HX + 60)) $((HY + HH / 2))
sleep 0.2
xdotool mousedown 1
for step in 10 30 50 70 90 110 130; do
  xdotool mousemove $((HX + 60)) $((HY + HH / 2 + step))
  sleep 0.1
done
shot reorder-drag
xdotool mouseup 1
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the header drag"
for _ in $(seq 1 100); do
  [ "$(probe_value uitest.engineProbe '",".join(d["tracks"])')" = Bass,Drums,Keys ] && break
  sleep 0.2
done
[ "$(probe_value uitest.engineProbe '",".join(d["tracks"])')" = Bass,Drums,Keys ] || fail "the header drag did not reorder: $(text_of uitest.engineProbe)"
sleep 1
shot reordered

# A plug-in dragged from the library onto a header row goes onto that
# track, by the catalogue's identifier of the dragged row.
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null || fail "no library toggle"
wait_for "the library pane" sh -c "'$PROBE' '$APP_PID' locate library.browser >/dev/null 2>&1"
"$PROBE" "$APP_PID" press "library.group.Zorvi Labs" >/dev/null || fail "no group of the built-in plug-ins"
wait_for "the built-in plug-in rows" sh -c "'$PROBE' '$APP_PID' tree | grep -q 'library.plugin.Built-In|'"
REVERB=$("$PROBE" "$APP_PID" tree | python3 -c '
import json,sys
def walk(n):
    if n.get("id","").startswith("library.plugin.Built-In|") and n["id"].endswith("|Reverb") and n.get("showing"):
        print(n["id"]); sys.exit(0)
    for c in n.get("children",[]): walk(c)
for w in json.load(sys.stdin)["windows"]: walk(w)')
[ -n "$REVERB" ] || fail "the library lists no built-in Reverb"
read -r PX PY < <("$PROBE" "$APP_PID" locate "$REVERB")
HEADER=$(first_with_prefix track.sidebar.)
read -r HX HY HW HH <<<"$(bounds_of "$HEADER")"
focus
xdotool mousemove "$PX" "$PY"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((PX + (HX + 80 - PX) * step / 8)) $((PY + (HY + HH / 2 - PY) * step / 8))
  sleep 0.1
done
shot plugin-drag
xdotool mouseup 1
wait_for "the engine's answer" grep -q "Successfully added built-in plugin: Reverb to track ${HEADER#track.sidebar.}\$" "$WORK/app.log"
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null
sleep 1

# Files dropped from outside (through the probe: xdotool drives no file
# drags) become tracks of their own: below the lanes at the time under the
# drop, on the header column's drop area at 0 s; a sound file is named after
# itself and every file of the drop is used.
mkdir -p "$WORK/drop"
python3 - "$WORK/drop" <<'PY'
import json, math, struct, sys, wave
folder = sys.argv[1]
with wave.open(folder + "/Tone.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 44100))) for i in range(44100)))
for name, pitch in (("midi_1_Lead_0a1b2c3d.json", 72), ("midi_2_Pad_4e5f6a7b.json", 48)):
    notes = [{"pitch": pitch + k, "startTime": k * 0.5, "duration": 0.5, "velocity": 100} for k in range(6)]
    json.dump({"notes": notes, "clipLength": 4}, open(folder + "/" + name, "w"))
PY
tracks_are() { [ "$(probe_value uitest.engineProbe 'd["trackCount"]' 2>/dev/null)" = "$1" ]; }
clips_are() { [ "$(probe_value uitest.clipProbe 'd["clipCount"]' 2>/dev/null)" = "$1" ]; }
# Room for the new lanes and the areas below them.
xdotool windowsize "$WINDOW" 1400 950 2>/dev/null || true
sleep 1
read -r DX DY DW DH <<<"$(bounds_of sidebar.fileDropArea)"
"$PROBE" "$APP_PID" drop $((DX + DW / 2)) $((DY + DH / 2)) "$WORK/drop/Tone.wav" "$WORK/drop/midi_2_Pad_4e5f6a7b.json" "$WORK/drop/notes.txt" >/dev/null \
  || fail "the header column's drop area did not take the files"
wait_for "the two dropped tracks" tracks_are 5
wait_for "their clips" clips_are 6
# The file of no kind the session takes is named to the person, not only logged.
wait_for "the notice of the file not imported" "$PROBE" "$APP_PID" locate "Some files were not imported"
sleep 0.5
shot file-not-imported
# Its OK, pressed as a person would; the notice has the keyboard.
for _ in 1 2 3; do
  "$PROBE" "$APP_PID" locate "Some files were not imported" >/dev/null 2>&1 || break
  xdotool key Return
  sleep 1
done
"$PROBE" "$APP_PID" locate "Some files were not imported" >/dev/null 2>&1 && fail "the notice of the file not imported did not close"
[ "$(probe_value uitest.engineProbe 'd["tracks"][-1]')" = Tone ] || fail "the sound file's track is not named after it: $(text_of uitest.engineProbe)"
DROPPED=$(probe_value uitest.clipProbe 'sorted((c["trackId"], round(c["startTime"], 3), round(c["duration"], 1)) for c in d["clips"] if c["trackId"] >= 3)')
[ "$DROPPED" = "[(3, 0.0, 4.0), (4, 0.0, 1.0)]" ] || fail "the drop area's clips are not at 0 s: $DROPPED"
[ -f "$HOME/Music/Korimbale/Sessions/Groove/Audio/Tone.wav" ] || fail "the sound file was not copied into the session"
# The lanes' x is the timeline's 0 s on the screen.
read -r LX LY LW LH <<<"$(bounds_of "$(first_with_prefix track-)")"
read -r VX VY VW VH <<<"$(bounds_of editor.timelineScrollView)"
"$PROBE" "$APP_PID" drop "$(python3 -c "print(int($LX + 3.0 * $PPS))")" $((VY + VH - 40)) "$WORK/drop/midi_1_Lead_0a1b2c3d.json" >/dev/null \
  || fail "the area below the lanes did not take the MIDI drag file"
wait_for "the dropped MIDI track" tracks_are 6
wait_for "its clip" clips_are 7
DROPPED=$(probe_value uitest.clipProbe '[(round(c["startTime"], 3), round(c["duration"], 3)) for c in d["clips"] if c["trackId"] == 5]')
[ "$DROPPED" = "[(3.0, 4.0)]" ] || fail "the drag file's clip is not at 3 s for 4 s: $DROPPED"
sleep 1
shot files-dropped

# The master track: its header row pinned over the bottom of the header
# column and its lane under the lanes, both staying where they are while
# the lanes scroll; its fader reaches the engine's master level. A lower
# window makes the six lanes taller than their view.
xdotool windowsize "$WINDOW" 1400 700 2>/dev/null || true
sleep 1
for id in track.sidebar.-1 track.sidebarControls.-1 track.meter.-1 editor.masterLane track--1 sidebar.fileDropArea; do
  "$PROBE" "$APP_PID" locate "$id" >/dev/null || fail "nothing showing with id $id"
done
read -r MX MY MW MH <<<"$(bounds_of track.sidebar.-1)"
read -r SX SY SW SH <<<"$(bounds_of sidebar.scrollView)"
read -r ML_X ML_Y ML_W ML_H <<<"$(bounds_of editor.masterLane)"
[ "$MH" = 28 ] && [ "$ML_H" = 28 ] || fail "the master row and lane are not 28 high at first: $MH, $ML_H"
[ $((MY + MH)) = $((SY + SH)) ] || fail "the master row is not at the bottom of the header column: $MY+$MH, column $SY+$SH"
[ "$MW" -ge "$SW" ] || fail "the master row is not as wide as the column: $MW < $SW"
TOP_ROW=$(first_with_prefix track.sidebar.)
read -r _ T0Y _ _ <<<"$(bounds_of "$TOP_ROW")"
read -r VX VY VW VH <<<"$(bounds_of editor.timelineScrollView)"
focus
xdotool mousemove $((VX + VW / 2)) $((VY + VH / 2))
for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.1; done
sleep 1
read -r _ T1Y _ _ <<<"$(bounds_of "$TOP_ROW")"
[ "$T1Y" -lt "$T0Y" ] || fail "the lanes did not scroll (top row at $T0Y, then $T1Y)"
[ "$(bounds_of track.sidebar.-1)" = "$MX $MY $MW $MH" ] || fail "the master row moved with the lanes: $(bounds_of track.sidebar.-1)"
[ "$(bounds_of editor.masterLane)" = "$ML_X $ML_Y $ML_W $ML_H" ] || fail "the master lane moved with the lanes: $(bounds_of editor.masterLane)"
shot master-scrolled
for _ in 1 2 3 4 5 6; do xdotool click 4; sleep 0.1; done
# The level row of the master's header (its routing section, under the
# "I/O" caption): 20 points up raise the fader by 0.2.
IOX=$(bounds_of track.io.-1 | cut -d' ' -f1)
[ "$IOX" = $((MX + 244)) ] || fail "the master's routing section is not under the \"I/O\" caption: at $IOX, the row at $MX"
xdotool mousemove $((IOX + 50)) $((MY + 12))
sleep 0.2
xdotool mousedown 1
for step in 4 8 12 16 20; do
  xdotool mousemove $((IOX + 50)) $((MY + 12 - step))
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
shot master-volume
key ctrl+s
master_volume() {
  python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
plugin = ET.parse(sys.argv[1]).getroot().find("MASTERVOLUME/PLUGIN")
print(plugin.get("volume") if plugin is not None and plugin.get("volume") is not None else "none")
PY
}
master_saved() { [ "$(master_volume)" != none ]; }
wait_for "the saved master level" master_saved
SAVED=$(master_volume)
# Where the engine started (0 dB, position exp(-0.3)) plus 0.2 on the fader.
python3 -c "import math,sys; sys.exit(0 if abs(float('$SAVED') - (math.exp(-0.3) + 0.2)) < 0.02 else 1)" \
  || fail "the master fader did not reach the engine: saved master volume $SAVED"
xdotool windowsize "$WINDOW" 1400 950 2>/dev/null || true
sleep 1

# Play and stop with space: the playhead moves while the engine plays.
# The session window's test state says whether the transport plays.
playing() { "$PROBE" "$APP_PID" find uitest.sessionState 2>/dev/null | python3 -c 'import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)["text"])["isPlaying"]))' 2>/dev/null; }
playhead_at() { "$PROBE" "$APP_PID" find editor.playhead | python3 -c 'import json,sys; print(json.load(sys.stdin).get("value") or "0")'; }
moved_past() { python3 -c "import sys; sys.exit(0 if float('$(playhead_at)') > float('$1') else 1)"; }
T0=$(playhead_at)
key space
wait_for "the playhead to move half a second from $T0" moved_past "$(python3 -c "print($T0 + 0.5)")"
shot playing
becomes true "the transport does not show playing" playing
key space
becomes false "space did not stop the transport" playing
T2=$(playhead_at)
sleep 1
T3=$(playhead_at)
[ "$T2" = "$T3" ] || fail "the playhead still moves after stop: $T2 -> $T3"
shot stopped
echo "arrangement: zoom, split, reorder, plug-in drop, file drops, master row and lane, master fader and play checked; screenshots in $OUT"
