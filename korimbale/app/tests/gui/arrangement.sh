#!/usr/bin/env bash
# Drives the arrangement editor of the built program on the X display, with
# a private home and a fixture session of three tracks with one MIDI clip
# each: "=" and "-" zoom, "s" splits the clip under the cursor, a header
# drag reorders two tracks in the engine, space plays (the playhead moves)
# and stops. What to click and what to check come from the test probe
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
# The JSON a probe view carries as its text.
probe_text() {
  "$PROBE" "$APP_PID" find "$1" 2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["text"])'
}
# One value of a probe's JSON, by a Python expression over it (d).
probe_value() {
  probe_text "$1" | python3 -c "import json,sys; d=json.load(sys.stdin); print($2)"
}
# "x y width height" of a component, on screen.
bounds_of() {
  "$PROBE" "$APP_PID" find "$1" | python3 -c 'import json,sys; b=json.load(sys.stdin)["bounds"]; print(b["x"], b["y"], b["width"], b["height"])'
}
focus() { xdotool windowfocus "$WINDOW" 2>/dev/null || true; }
click() {
  focus
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.5
}
key() {
  focus
  xdotool key "$1"
  sleep 0.6
}
shot() { import -window root "$OUT/arrangement-$1.png" 2>/dev/null || true; }

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(xdotool search --onlyvisible --name '^Korimbale$' | head -n 1)
xdotool windowsize "$WINDOW" 1400 800 2>/dev/null || true
wait_for "the arrangement" sh -c "'$PROBE' '$APP_PID' locate editor.timelineScrollView >/dev/null 2>&1"
for _ in $(seq 1 100); do
  [ "$(probe_value uitest.clipProbe 'd["clipCount"]' 2>/dev/null || echo 0)" = 3 ] && break
  sleep 0.1
done
[ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 3 ] || fail "the fixture's clips are not shown: $(probe_text uitest.clipProbe)"
[ "$(probe_value uitest.engineProbe '",".join(d["tracks"])')" = "Drums,Bass,Keys" ] || fail "tracks: $(probe_text uitest.engineProbe)"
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
[ "$(zoom)" = 2.4 ] || fail "= did not zoom in: $(zoom)"
shot zoomed-in
key minus
key minus
[ "$(zoom)" = 1.6667 ] || fail "- did not zoom out: $(zoom)"
key equal
[ "$(zoom)" = 2.0 ] || fail "= after - did not return to 2: $(zoom)"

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
[ "$(probe_value uitest.clipProbe 'd["cursorTrackIndex"]')" = 0 ] || fail "the click did not put the cursor on the first lane: $(probe_text uitest.clipProbe)"
click "$(python3 -c "print(int($RX + 1.5 * $PPS))")" $((RY + RH / 2))
[ "$(probe_value uitest.clipProbe 'd["cursorTime"]')" = 1.5 ] || fail "the ruler click did not move the cursor to 1.5 s: $(probe_text uitest.clipProbe)"
key s
for _ in $(seq 1 100); do
  [ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 4 ] && break
  sleep 0.2
done
[ "$(probe_value uitest.clipProbe 'd["clipCount"]')" = 4 ] || fail "s did not split: $(probe_text uitest.clipProbe)"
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
[ "$(probe_value uitest.engineProbe '",".join(d["tracks"])')" = Bass,Drums,Keys ] || fail "the header drag did not reorder: $(probe_text uitest.engineProbe)"
sleep 1
shot reordered

# Play and stop with space: the playhead moves while the engine plays.
# The session window's test state says whether the transport plays.
playing() { "$PROBE" "$APP_PID" find uitest.sessionState 2>/dev/null | python3 -c 'import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)["text"])["isPlaying"]))' 2>/dev/null; }
transport_shows() {
  for _ in $(seq 1 50); do
    [ "$(playing)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
T0=$("$PROBE" "$APP_PID" find editor.playhead | python3 -c 'import json,sys; print(json.load(sys.stdin).get("value") or "0")')
key space
sleep 2
T1=$("$PROBE" "$APP_PID" find editor.playhead | python3 -c 'import json,sys; print(json.load(sys.stdin).get("value") or "0")')
shot playing
python3 -c "import sys; sys.exit(0 if float('$T1') > float('$T0') + 0.5 else 1)" || fail "the playhead did not move: $T0 -> $T1"
transport_shows true || fail "the transport does not show playing: $(playing)"
key space
sleep 1
transport_shows false || fail "space did not stop the transport: $(playing)"
T2=$("$PROBE" "$APP_PID" find editor.playhead | python3 -c 'import json,sys; print(json.load(sys.stdin).get("value") or "0")')
sleep 1
T3=$("$PROBE" "$APP_PID" find editor.playhead | python3 -c 'import json,sys; print(json.load(sys.stdin).get("value") or "0")')
[ "$T2" = "$T3" ] || fail "the playhead still moves after stop: $T2 -> $T3"
shot stopped
echo "arrangement: zoom, split, reorder and play checked; screenshots in $OUT"
