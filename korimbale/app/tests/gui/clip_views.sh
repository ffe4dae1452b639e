#!/usr/bin/env bash
# Drives the clips of an open session on the X display: a fixture session
# of two audio lanes and a MIDI lane. A clip's header dragged to another
# time and lane lands there in the engine; a drag of its right edge trims
# it and a drag of its fade-in handle fades it in the engine; its context
# menu's "Split", "Copy" and "Paste" and "Delete" act, and "Properties..."
# opens the sheet. What the engine holds is read from the saved session.
# Screenshots in the build folder.
#   clip_views.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin clip_views clip-views "$@"
# Up to a minute per wait: the engine's start is slow on a busy machine.
GUI_WAIT_TRIES=600

mkdir -p "$HOME/Music/Korimbale/Sessions/Clips/Audio"
SESSION="$HOME/Music/Korimbale/Sessions/Clips.dravoedit"
AUDIO="$HOME/Music/Korimbale/Sessions/Clips/Audio/loop.wav"
python3 - "$AUDIO" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
frames = bytearray()
for i in range(44100 * 8):
    v = int(32767 * 0.8 * (1 - (i % 22050) / 22050) * math.sin(2 * math.pi * 220 * i / 44100))
    frames += struct.pack("<hh", v, v // 2)
w.writeframes(bytes(frames)); w.close()
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1001" name="Drums">
    <AUDIOCLIP id="1002" name="Loop" source="$AUDIO" start="0" length="4"/>
  </TRACK>
  <TRACK id="1003" name="Perc">
    <AUDIOCLIP id="1004" name="Hits" source="$AUDIO" start="7" length="2"/>
  </TRACK>
  <TRACK id="1005" name="Keys" tags="midi">
    <MIDICLIP id="1006" name="Chords" start="0" length="4">
      <SEQUENCE>
        <NOTE p="60" b="0" l="1" v="100" c="0"/>
        <NOTE p="64" b="1" l="1" v="100" c="0"/>
        <NOTE p="67" b="2" l="2" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>
XML

# "x y": the middle of the part of a component that the timeline's scroll
# view shows, three quarters down. A clip can lie partly behind a pane (the
# assistant's takes the right of a 1400-point window), and a click at the
# middle of its bounds would land on the pane.
shown_point() {
  local X Y W H VX VY VW VH left right
  read -r X Y W H <<<"$(bounds_of "$1")"
  read -r VX VY VW VH <<<"$(bounds_of editor.timelineScrollView)"
  left=$((X > VX ? X : VX))
  right=$((X + W < VX + VW ? X + W : VX + VW))
  [ "$right" -gt $((left + 10)) ] || fail "$1 is not in view: $X..$((X + W)), the view $VX..$((VX + VW))"
  echo $(((left + right) / 2)) $((Y + H * 3 / 4))
}
# The saved session's clips on a track, by the track's name: "name start length fadeIn" each.
saved_clips() {
  python3 - "$SESSION" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = []
for track in root.iter("TRACK"):
    if track.get("name") != sys.argv[2]:
        continue
    for clip in track:
        if clip.tag in ("AUDIOCLIP", "MIDICLIP"):
            f = lambda k: "%g" % round(float(clip.get(k, "0")), 3)
            out.append("%s %s %s %s" % (clip.get("name"), f("start"), f("length"), f("fadeIn")))
print(";".join(sorted(out, key=lambda s: float(s.split()[1]))))
PY
}
save_and_check() { # save_and_check TRACK EXPECTED WHAT
  focus
  xdotool key ctrl+s
  for _ in $(seq 1 100); do
    [ "$(saved_clips "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  fail "$3: the saved $1 lane holds \"$(saved_clips "$1")\", not \"$2\""
}
"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the clips" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 3 ]"
# At 1400 points the assistant's pane, opened once the window is wired,
# hides the timeline from about 6 s on, "Hits" with it: the pane is closed,
# as a person would close it to see the clip.
wait_for "the assistant pane" showing session.assistantPane
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null || fail "no assistant pane toggle"
wait_for "the assistant pane to close" hidden session.assistantPane
sleep 1
PPS=$(probe_value uitest.clipProbe 'int(d["pixelsPerSecond"])')
LOOP=$(clip_at 0 0)
read -r CX CY CW CH <<<"$(bounds_of "clip.$LOOP")"
[ "$CW" -ge $((4 * PPS - 2)) ] || fail "the 4 s clip is $CW points wide at $PPS points a second"
[ "$(value "clip.$LOOP")" = "unselected,enabled" ] || fail "the clip's value: $(value "clip.$LOOP")"
shot opened

# The header of "Loop" dragged 2 s to the right and one lane down: the
# ghost shows over the target lane while dragging; the engine then holds
# "Loop" on the "Perc" lane at 2 s.
read -r PX PY PW PH <<<"$(bounds_of "clip.$(clip_at 1 7)")"
drag $((CX + 30)) $((CY + 9)) $((CX + 30 + 2 * PPS)) $((PY + 9)) "" shot header-drag
wait_for "Loop on the second lane at 2 s" lane_shows 1 "[(2.0, 4.0), (7.0, 2.0)]"
lane_shows 0 "[]" || fail "the first lane still shows a clip: $(lane_clips 0)"
save_and_check Perc "Loop 2 4 0;Hits 7 2 0" "the header move"
shot moved

# Its right edge (the lower half of the last 8 points) dragged 1 s left: 3 s long.
LOOP=$(clip_at 1 2)
read -r CX CY CW CH <<<"$(bounds_of "clip.$LOOP")"
trim_drag $((CX + CW - 3)) $((CY + CH - 12)) $((-PPS)) trim-drag
wait_for "Loop trimmed to 3 s" lane_shows 1 "[(2.0, 3.0), (7.0, 2.0)]"
save_and_check Perc "Loop 2 3 0;Hits 7 2 0" "the trim"

# Selected by a click on its body (the cursor goes to 3.5 s on its lane),
# its fade-in handle dragged half a second right.
LOOP=$(clip_at 1 2)
read -r CX CY CW CH <<<"$(bounds_of "clip.$LOOP")"
click_at $((CX + PPS * 3 / 2)) $((CY + CH * 3 / 4))
wait_for "the clip selected" sh -c "[ \"\$('$PROBE' '$APP_PID' find 'clip.$LOOP' | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\"))')\" = selected,enabled ]"
wait_for "the fade-in handle" sh -c "'$PROBE' '$APP_PID' locate 'clip.fadeInHandle.$LOOP' >/dev/null 2>&1"
read -r FX FY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeInHandle.$LOOP")"
drag "$FX" "$FY" $((FX + PPS / 2)) "$FY" "" shot fade-drag
wait_for "the fade-in handle at 0.5 s" sh -c "[ \"\$('$PROBE' '$APP_PID' find 'clip.fadeInHandle.$LOOP' | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\"))')\" = 0.500000 ]"
save_and_check Perc "Loop 2 3 0.5;Hits 7 2 0" "the fade"
shot faded

# The context menu: "Split" cuts at the cursor (3.5 s).
becomes 3.5 "the body click did not put the cursor at 3.5 s" probe_value uitest.clipProbe 'd["cursorTime"]'
menu_item $((CX + PPS)) $((CY + CH * 3 / 4)) 1 shot context-menu
wait_for "the split halves" lane_shows 1 "[(2.0, 1.5), (3.5, 1.5), (7.0, 2.0)]"
save_and_check Perc "Loop 2 1.5 0.5;Loop 3.5 1.5 0;Hits 7 2 0" "the menu's split"
shot split

# "Copy" on "Hits", then "Paste" at the cursor moved to 1 s on the empty first lane.
HITS=$(clip_at 1 7)
HITS_AT=$(shown_point "clip.$HITS")
read -r HMX HMY <<<"$HITS_AT"
menu_item "$HMX" "$HMY" 2
read -r LX LY LW LH <<<"$(bounds_of track-1001)"
click_at $((LX + PPS)) $((LY + LH / 2))
becomes 1.0 "the lane click did not put the cursor at 1 s" probe_value uitest.clipProbe 'd["cursorTime"]'
menu_item "$HMX" "$HMY" 3
wait_for "the pasted copy at 1 s on the first lane" lane_shows 0 "[(1.0, 2.0)]"
save_and_check Drums "Hits 1 2 0" "the menu's copy and paste"

# "Delete" on the second half.
HALF=$(clip_at 1 3.5)
HALF_AT=$(shown_point "clip.$HALF")
read -r SMX SMY <<<"$HALF_AT"
menu_item "$SMX" "$SMY" 5
wait_for "the half deleted" lane_shows 1 "[(2.0, 1.5), (7.0, 2.0)]"
save_and_check Perc "Loop 2 1.5 0.5;Hits 7 2 0" "the menu's delete"
shot deleted

# "Properties..." opens the sheet; Escape closes it.
menu_item_opens "$HMX" "$HMY" 9 "the properties sheet" sh -c "'$PROBE' '$APP_PID' locate clipProperties >/dev/null 2>&1"
sleep 0.5
shot properties
# Escape closes it at once, with no click on it first.
focus
xdotool key Escape
wait_for "the sheet closed by Escape alone" sh -c "! '$PROBE' '$APP_PID' locate clipProperties >/dev/null 2>&1"
menu_item_opens "$HMX" "$HMY" 9 "the properties sheet again" sh -c "'$PROBE' '$APP_PID' locate clipProperties >/dev/null 2>&1"
sleep 0.5
# After a click on the sheet, too.
read -r SX SY <<<"$("$PROBE" "$APP_PID" locate clipProperties)"
click_at "$SX" "$SY"
xdotool key Escape
wait_for "the sheet closed" sh -c "! '$PROBE' '$APP_PID' locate clipProperties >/dev/null 2>&1"

# The MIDI clip shows its notes.
KEYS=$(clip_at 2 0)
"$PROBE" "$APP_PID" locate "clip.$KEYS" >/dev/null || fail "the MIDI clip shows no view"
shot end

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "clip_views: move, trim, fade, split, copy and paste, delete and the properties sheet checked; screenshots in $OUT"
