#!/usr/bin/env bash
# Drives the arrangement's editing gestures on the X display, each read back
# from the saved session: a fixture of an audio lane, a MIDI lane and a lane
# of two clips over one another.
#  - Delete acts on what was picked last: an automation point clicked (or a
#    rubber band of them) goes, the clips stay;
#  - a left trim dragged past the clip's end stops 0.1 s before it, and a
#    MIDI clip's start trim keeps its notes where they sound (the offset);
#  - Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+A act on the arrangement;
#  - a metre typed with the playhead mid-bar starts at that bar;
#  - a track row's bottom edge resizes its lane, within 28 to 600;
#  - after a choice from the grid menu the arrow keys nudge the clip;
#  - a plug-in dropped from the library on a header shows there, and its
#    parameters fill the lane-mode submenu and can be automated;
#  - fade handles that meet stay apart, the curve-type popover closes on a
#    choice and Ctrl+S saves while it is open;
#  - a 50-point pan drag pans by 0.5 ("25");
#  - `--help` prints the usage and starts nothing.
# Screenshots in the build folder.
#   editing.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin editing editing "$@"
GUI_WAIT_TRIES=150

# --help: the usage, and nothing made or installed.
USAGE=$("$PROGRAM" --help 2>/dev/null) || fail "--help did not end well"
case "$USAGE" in
  "Usage: "*) ;;
  *) fail "--help printed: $USAGE" ;;
esac
[ ! -e "$HOME/.vst3" ] || fail "--help installed the instrument"
[ ! -e "$HOME/Music/Korimbale/Demo Sessions" ] || fail "--help made the session folders"

mkdir -p "$HOME/Music/Korimbale/Sessions/Editing/Audio"
SESSION="$HOME/Music/Korimbale/Sessions/Editing.dravoedit"
AUDIO="$HOME/Music/Korimbale/Sessions/Editing/Audio/loop.wav"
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
        <NOTE p="60" b="1" l="1" v="100" c="0"/>
        <NOTE p="64" b="2" l="1" v="100" c="0"/>
        <NOTE p="67" b="4" l="2" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
  <TRACK id="1020" name="Pads">
    <PLUGIN type="volume" id="1021" volume="0.37" pan="0"/>
    <PLUGIN type="level" id="1022"/>
    <AUDIOCLIP id="1023" name="First" source="$AUDIO" start="0" length="3"/>
    <AUDIOCLIP id="1024" name="Second" source="$AUDIO" start="2" length="2"/>
  </TRACK>
</EDIT>
XML

fade_value() { value "$1" | python3 -c 'import sys; print("%.3f" % float(sys.stdin.read().split()[0]))'; }
# One value of the saved session: a Python expression over `root` (the
# EDIT element) and `clip (name)` (the first clip of that name).
saved() {
  python3 - "$SESSION" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def clip(name):
    for c in root.iter():
        if c.tag in ("AUDIOCLIP", "MIDICLIP") and c.get("name") == name:
            return c
    return None
def num(e, key):
    return round(float(e.get(key, "0")), 3)
print(eval(sys.argv[2]))
PY
}
# Saved again every two seconds: a gesture the lane already draws may reach
# the engine only after the first Ctrl+S on a busy machine (its mouse-up is
# still queued), and a save made before it rightly holds the old state.
save_until() { # save_until EXPRESSION EXPECTED WHAT
  for try in $(seq 0 99); do
    if [ $((try % 10)) = 0 ]; then
      focus
      xdotool key ctrl+s
    fi
    [ "$(saved "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.2
  done
  fail "$3: the saved session gives \"$(saved "$1" 2>/dev/null)\", not \"$2\""
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# The first start in a fresh home scans the plug-ins first: on a busy
# machine the window takes as long to come as in the other scripts.
GUI_WAIT_TRIES=300 wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the clips" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 4 ]"
wait_for "the assistant pane" showing session.assistantPane
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null || fail "no assistant pane toggle"
wait_for "the assistant pane to close" hidden session.assistantPane
sleep 1
PPS=$(probe_value uitest.clipProbe 'int(d["pixelsPerSecond"])')
[ "$PPS" = 100 ] || fail "the fixture expects 100 points a second, not $PPS"
TRACK_IDS=$("$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "track.sidebar.\([0-9]*\)".*/\1/p')
DRUMS=$(echo "$TRACK_IDS" | sed -n 1p)
KEYS=$(echo "$TRACK_IDS" | sed -n 2p)
PADS=$(echo "$TRACK_IDS" | sed -n 3p)
[ -n "$PADS" ] || fail "three track headers expected: $TRACK_IDS"
shot opened

# ---- Overlapping clips are drawn with a sign of the overlap (2 s to 3 s on Pads).
read -r PX PY PW PH <<<"$(bounds_of "track-$PADS")"
shot overlap

# ---- Delete acts on what was picked last.
# "Loop" on Drums is selected by a click on its body.
LOOP=$(clip_at 0 0)
read -r CX CY CW CH <<<"$(bounds_of "clip.$LOOP")"
click_at $((CX + 150)) $((CY + CH * 3 / 4))
wait_for "Loop selected" has_value "clip.$LOOP" "selected,enabled"
# The volume lane of Keys, with a point at 1.5 s (an empty stretch of the lane).
read -r LMX LMY <<<"$("$PROBE" "$APP_PID" locate "track.laneMode.$KEYS")"
click_for_menu "$LMX" "$LMY" "the lane's mode menu"
xdotool key Down Down Return
wait_for "the Keys volume lane" sh -c "'$PROBE' '$APP_PID' locate track.automation.$KEYS >/dev/null"
read -r AX AY AW AH <<<"$(bounds_of "track.automation.$KEYS")"
alt_click $((AX + 150)) $((AY + AH / 2))
wait_for "one point" has_value "track.automation.$KEYS" "1 points"
# The point clicked, then Delete: the point goes, "Loop" stays.
click_at $((AX + 150)) $((AY + AH / 2))
xdotool key Delete
wait_for "the point deleted" has_value "track.automation.$KEYS" "0 points"
sleep 1
[ "$(clip_count)" = 4 ] || fail "Delete on a point removed a clip: $(lane_clips 0) $(lane_clips 1)"
shot point-deleted
# Two points over the MIDI clip (5 s and 6 s), a rubber band round both, Delete.
alt_click $((AX + 500)) $((AY + AH / 3))
wait_for "one point again" has_value "track.automation.$KEYS" "1 points"
alt_click $((AX + 600)) $((AY + AH / 3))
wait_for "two points" has_value "track.automation.$KEYS" "2 points"
drag $((AX + 450)) $((AY + 4)) $((AX + 650)) $((AY + AH - 4)) "" shot rubber-band
xdotool key Delete
wait_for "both points deleted" has_value "track.automation.$KEYS" "0 points"
sleep 1
[ "$(clip_count)" = 4 ] || fail "Delete after a rubber band removed a clip"
save_until 'len([c for c in root.iter() if c.tag in ("AUDIOCLIP", "MIDICLIP")])' 4 "the clips after the point deletions"
# Back to the notes (the first entry).
click_for_menu "$LMX" "$LMY" "the lane's mode menu"
xdotool key Down Return
wait_for "the Keys lane without a curve" sh -c "! '$PROBE' '$APP_PID' locate track.automation.$KEYS >/dev/null 2>&1"

# ---- Trims. Loop's left edge dragged 6 s right, far past its end (4 s):
# it stops 0.1 s before the end, its offset 3.9 s into the 4 s file.
read -r CX CY CW CH <<<"$(bounds_of "clip.$LOOP")"
trim_drag $((CX + 3)) $((CY + CH - 12)) 600 trim-past-end
becomes "[(3.9, 0.1)]" "Loop trimmed to its last 0.1 s" lane_clips 0
save_until '"%s %s %s" % (num(clip("Loop"), "start"), num(clip("Loop"), "length"), num(clip("Loop"), "offset"))' "3.9 0.1 3.9" "the trim past the end"
# The MIDI clip's start trimmed half a second right: its offset follows,
# so its notes keep sounding where they did.
CHORDS=$(clip_at 1 4)
read -r CX CY CW CH <<<"$(bounds_of "clip.$CHORDS")"
trim_drag $((CX + 3)) $((CY + CH - 12)) 50 midi-trim
becomes "[(4.5, 3.5)]" "Chords trimmed to 4.5 s" lane_clips 1
save_until '"%s %s %s" % (num(clip("Chords"), "start"), num(clip("Chords"), "length"), num(clip("Chords"), "offset"))' "4.5 3.5 0.5" "the MIDI start trim"
saved '[n.get("b") for n in clip("Chords").iter("NOTE")]' | grep -q "'1'.*'2'.*'4'" || fail "the notes moved in the clip: $(saved '[n.get("b") for n in clip("Chords").iter("NOTE")]')"
shot trimmed

# ---- Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+A on the arrangement. "First" on Pads
# selected, copied and pasted at the cursor (6 s on Pads), the copy cut.
FIRST=$(clip_at 2 0)
read -r FX FY FW FH <<<"$(bounds_of "clip.$FIRST")"
click_at $((FX + 50)) $((FY + FH * 3 / 4))
wait_for "First selected" has_value "clip.$FIRST" "selected,enabled"
focus
xdotool key ctrl+c
sleep 0.5
read -r LX LY LW LH <<<"$(bounds_of "track-$PADS")"
click_at $((LX + 600)) $((LY + LH / 2))
becomes 6.0 "the lane click did not put the cursor at 6 s" probe_value uitest.clipProbe 'd["cursorTime"]'
focus
xdotool key ctrl+v
becomes "[(0.0, 3.0), (2.0, 2.0), (6.0, 3.0)]" "the copy pasted at 6 s" lane_clips 2
COPY=$(clip_at 2 6)
read -r KX KY KW KH <<<"$(bounds_of "clip.$COPY")"
click_at $((KX + 50)) $((KY + KH * 3 / 4))
wait_for "the copy selected" has_value "clip.$COPY" "selected,enabled"
focus
xdotool key ctrl+x
becomes "[(0.0, 3.0), (2.0, 2.0)]" "the copy cut" lane_clips 2
click_at $((LX + 600)) $((LY + LH / 2))
becomes 0 "a click on empty lane space leaves clips selected" selected_count
focus
xdotool key ctrl+a
becomes 4 "Ctrl+A selects every clip" selected_count
shot shortcuts
save_until 'len(list(root.iter("AUDIOCLIP")))' 3 "the clips after copy, paste and cut"

# ---- The metre. The playhead at 6.5 s (beat 13, in bar 4), 3/4 typed:
# the change starts at bar 4 (beat 12), and no bar is cut.
RULER_X=$(bounds_of editor.timelineRuler | cut -d' ' -f1)
RULER_Y=$(bounds_of editor.timelineRuler | cut -d' ' -f2)
click_at $((RULER_X + 650)) $((RULER_Y + 9))
wait_for "the start marker at 6.5 s" has_value editor.timelineRuler "6.500"
read -r TX TY <<<"$("$PROBE" "$APP_PID" locate transport.timeSignature)"
xdotool mousemove "$TX" "$TY"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "3/4"
xdotool key Return
wait_for "the metre box at 3/4" has_value transport.timeSignature "3/4"
save_until '[(t.get("numerator"), num(t, "startBeat")) for t in root.iter("TIMESIG")]' "[('4', 0.0), ('3', 12.0)]" "the typed metre"
shot metre

# ---- Track rows resize by their bottom edge, within 28 to 600.
read -r SX SY SW SH <<<"$(bounds_of "track.sidebar.$DRUMS")"
read -r RX RY RW RH <<<"$(bounds_of "track.resizeHandle.$DRUMS")"
drag $((RX + 60)) $((RY + RH / 2)) $((RX + 60)) $((RY + RH / 2 + 80)) "" shot resizing
becomes $((SH + 80)) "the Drums row after an 80-point drag" sh -c "'$PROBE' '$APP_PID' find track.sidebar.$DRUMS | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"bounds\"][\"height\"])'"
read -r RX RY RW RH <<<"$(bounds_of "track.resizeHandle.$DRUMS")"
drag $((RX + 60)) $((RY + RH / 2)) $((RX + 60)) $((RY + RH / 2 - 400))
becomes 28 "the Drums row dragged far up" sh -c "'$PROBE' '$APP_PID' find track.sidebar.$DRUMS | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"bounds\"][\"height\"])'"
read -r RX RY RW RH <<<"$(bounds_of "track.resizeHandle.$DRUMS")"
drag $((RX + 60)) $((RY + RH / 2)) $((RX + 60)) $((RY + RH / 2 + 72))
becomes 100 "the Drums row back at 100" sh -c "'$PROBE' '$APP_PID' find track.sidebar.$DRUMS | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"bounds\"][\"height\"])'"
shot resized

# ---- Pan: a 50-point drag to the right pans by 0.5, shown as "▶ 25".
read -r IX IY IW IH <<<"$(bounds_of "track.io.$DRUMS")"
drag $((IX + 30)) $((IY + 82)) $((IX + 80)) $((IY + 82)) "" shot pan-drag
pan_shown() { value "track.io.$DRUMS" | sed 's/.* | //'; }
becomes "▶ 25" "the pan readout after a 50-point drag" pan_shown
save_until '[p.get("pan") for t in root.iter("TRACK") if t.get("name") == "Drums" for p in t.iter("PLUGIN") if p.get("type") == "volume"]' "['0.5']" "the pan"

# ---- Fades: the fade-out handle of "Second" (Pads, 2 s to 4 s) dragged
# left onto the fade-in's: both handles stay apart, within reach.
SECOND=$(clip_at 2 2)
read -r CX CY CW CH <<<"$(bounds_of "clip.$SECOND")"
click_at $((CX + 100)) $((CY + CH * 3 / 4))
wait_for "Second selected" has_value "clip.$SECOND" "selected,enabled"
wait_for "the fade-out handle" sh -c "'$PROBE' '$APP_PID' locate 'clip.fadeOutHandle.$SECOND' >/dev/null 2>&1"
read -r OX OY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeOutHandle.$SECOND")"
drag "$OX" "$OY" $((OX - 400)) "$OY"
becomes "2.000" "the fade-out over the whole clip" fade_value "clip.fadeOutHandle.$SECOND"
read -r IHX IHY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeInHandle.$SECOND")"
read -r OHX OHY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeOutHandle.$SECOND")"
[ $((OHX - IHX)) -ge 10 ] || fail "the fade handles overlap: fade-in at $IHX, fade-out at $OHX"
shot fades-meet
# The fade-in's handle is still reached: dragged right, it takes what the
# fade-out leaves (nothing), while the fade-out is first shortened.
drag "$OHX" "$OHY" $((OHX + 100)) "$OHY"
becomes "1.000" "the fade-out at 1 s" fade_value "clip.fadeOutHandle.$SECOND"
read -r IHX IHY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeInHandle.$SECOND")"
drag "$IHX" "$IHY" $((IHX + 50)) "$IHY"
becomes "0.500" "the fade-in at 0.5 s" fade_value "clip.fadeInHandle.$SECOND"
# The curve-type popover: a choice closes it.
read -r IHX IHY <<<"$("$PROBE" "$APP_PID" locate "clip.fadeInHandle.$SECOND")"
click_at "$IHX" "$IHY" 3
wait_for "the curve-type popover" sh -c "'$PROBE' '$APP_PID' locate clip.fadeTypeMenu >/dev/null 2>&1"
sleep 0.5
shot fade-popover
read -r MX MY MW MH <<<"$(bounds_of clip.fadeTypeMenu)"
click_at $((MX + 8 + 44 + 20)) $((MY + 42 + 20))
wait_for "the popover closed by the choice" sh -c "! '$PROBE' '$APP_PID' locate clip.fadeTypeMenu >/dev/null 2>&1"
# Open again, Ctrl+S saves the session (the type just chosen, 2, with it).
click_at "$IHX" "$IHY" 3
wait_for "the curve-type popover again" sh -c "'$PROBE' '$APP_PID' locate clip.fadeTypeMenu >/dev/null 2>&1"
sleep 0.5
xdotool key ctrl+s
for _ in $(seq 1 100); do
  [ "$(saved 'clip("Second").get("fadeInType")' 2>/dev/null)" = 2 ] && break
  sleep 0.2
done
[ "$(saved 'clip("Second").get("fadeInType")')" = 2 ] || fail "Ctrl+S with the popover open did not save: fadeInType $(saved 'clip("Second").get("fadeInType")')"
sleep 0.5
"$PROBE" "$APP_PID" locate clip.fadeTypeMenu >/dev/null 2>&1 && fail "the popover stayed open after the key"

# ---- The grid menu: Slip, then Grid 1/1; the keys stay with the arrangement.
read -r GX GY <<<"$("$PROBE" "$APP_PID" locate transport.gridMenu)"
click_for_menu "$GX" "$GY" "the menu"
xdotool key Down Return
wait_for "Slip mode" has_value transport.gridMenu "Slip"
# After the grid menu, the arrow keys reach the arrangement: "First" nudged right.
click_at $((FX + 50)) $((FY + FH * 3 / 4))
wait_for "First selected again" has_value "clip.$FIRST" "selected,enabled"
click_for_menu "$GX" "$GY" "the menu"
xdotool key Down Down Return
wait_for "Grid 1/1" has_value transport.gridMenu "Grid 1/1"
focus
xdotool key Right
becomes "[(2.0, 2.0), (2.0, 3.0)]" "First nudged one bar right" lane_clips 2
# A click on the clip's header leaves the keys with the arrangement too.
# The selection is cleared first (empty lane space after the clip), so the
# header's own click is what selects the clip, and is seen to have been
# taken before the key goes.
read -r FX FY FW FH <<<"$(bounds_of "clip.$FIRST")"
click_at $((FX + FW + 200)) $((FY + FH * 3 / 4))
becomes 0 "a click past Pads' clips leaves clips selected" selected_count
click_at $((FX + FW / 2)) $((FY + 6))
wait_for "First selected by its header" has_value "clip.$FIRST" "selected,enabled"
focus
xdotool key Right
becomes "[(2.0, 2.0), (4.0, 3.0)]" "First nudged again after a click on its header" lane_clips 2
shot header-click-nudge

# ---- A plug-in dropped from the library on a header: the header shows it,
# and its parameters fill the lane-mode submenu.
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null 2>&1 || true
wait_for "the library" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"library.group.'"
# The makers' groups opened until a Delay shows.
delay_id() { "$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "\(library.plugin.[^"]*Delay[^"]*\)".*/\1/p' | head -n 1; }
for GROUP in $("$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "\(library.group.[^"]*\)".*/\1/p' | tr ' ' '~'); do
  [ -n "$(delay_id)" ] && break
  read -r GX GY <<<"$("$PROBE" "$APP_PID" locate "${GROUP//\~/ }")"
  click_at "$GX" "$GY"
  sleep 0.5
done
shot library
DELAY_ID=$(delay_id)
[ -n "$DELAY_ID" ] || fail "no Delay in the library"
# The groups open on turns of their own, and a row made anew under a drag
# ends the drag: the drag starts once the library's rows stand still, and
# is given again when no plug-in reached the header (CI saw a drop that
# never reached the engine on a loaded machine).
library_rows() { "$PROBE" "$APP_PID" tree | grep -o '"id": "library\.[^"]*"' | tr '\n' ' '; bounds_of "$DELAY_ID"; }
library_still() {
  local before
  before=$(library_rows)
  sleep 1
  [ "$(library_rows)" = "$before" ]
}
slots_show_delay() { value "track.pluginSlots.$DRUMS" | grep -q Delay; }
for try in 1 2; do
  wait_for "the library standing still" library_still
  read -r DX DY <<<"$("$PROBE" "$APP_PID" locate "$DELAY_ID")"
  read -r HX HY <<<"$("$PROBE" "$APP_PID" locate "track.sidebarControls.$DRUMS")"
  drag "$DX" "$DY" "$HX" "$HY" "" shot plugin-drop
  GUI_WAIT_TRIES=150 wait_quietly slots_show_delay && break
  echo "$GUI_NAME: no Delay in the header 15 s after the drop; dragging again" >&2
done
wait_for "the header's plug-in slots showing the Delay" slots_show_delay
shot plugin-slots
read -r LMX LMY <<<"$("$PROBE" "$APP_PID" locate "track.laneMode.$DRUMS")"
# Waveform, Volume, Pan, then the plug-in's submenu.
click_for_menu "$LMX" "$LMY" "the menu"
xdotool key Down Down Down Down Right
sleep 0.8
shot parameter-submenu
xdotool key Return
wait_for "the Delay parameter's lane" sh -c "'$PROBE' '$APP_PID' locate track.automation.$DRUMS >/dev/null"
shot parameter-lane

# ---- Drawing, for the screenshots: the "+" menu under the "+", and
# Musical Typing's white keys with their letters.
xdotool key Escape
sleep 0.3
read -r AX AY <<<"$("$PROBE" "$APP_PID" locate sidebar.addTrackMenu)"
click_at "$AX" "$AY"
sleep 0.8
shot add-track-menu
xdotool key Escape
sleep 0.3
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null || fail "no keyboard-mode button"
wait_for "the Musical Typing window" sh -c "xdotool search --onlyvisible --name '^Musical Typing\$' >/dev/null 2>&1"
sleep 1
shot musical-typing
"$PROBE" "$APP_PID" press transport.keyboardButton >/dev/null || true

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "editing: all checks passed; screenshots in $OUT"
