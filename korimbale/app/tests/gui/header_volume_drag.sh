#!/usr/bin/env bash
# A drag that starts on a track header's volume number is a volume drag and
# nothing else, on a display with or without a window manager (openbox,
# started for this test alone, with "wm"): the lower track's number dragged
# upwards past the track above, and the upper track's dragged downwards past
# the one below, each change the level and leave the tracks where they
# were (the saved session holds both), and one Ctrl+Z brings that level
# back with the order untouched. A plug-in slot dragged past the row below
# moves the plug-in in its chain and not the track; a drag by the row's
# name strip still reorders the tracks. Screenshots in the build folder.
#   header_volume_drag.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "header_volume_drag ($MODE)" "header-volume-drag-$MODE" "$1" "$2"
GUI_WAIT_TRIES=300

[ "$MODE" = wm ] && start_window_manager

DRUMS=1001
KEYS=1003
SESSION="$HOME/Music/Korimbale/Sessions/Levels.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="$DRUMS" name="Drums">
    <PLUGIN type="reverb" id="1011"/>
    <PLUGIN type="delay" id="1012"/>
    <PLUGIN type="volume" id="1005" volume="0.5" pan="0"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="$KEYS" name="Keys">
    <PLUGIN type="volume" id="1006" volume="0.5" pan="0"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML

# What the saved session holds: the tracks' names in their order, and a
# track's fader position.
saved() {
  python3 - "$SESSION" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
tracks = [t for t in root.iter("TRACK")]
def volume(name):
    for t in tracks:
        if t.get("name") == name:
            for p in t.iter("PLUGIN"):
                if p.get("type") == "volume":
                    return round(float(p.get("volume", "0")), 3)
    return None
order = ",".join(t.get("name") for t in tracks)
def chain(name):
    for t in tracks:
        if t.get("name") == name:
            return ",".join(p.get("type") for p in t.iter("PLUGIN") if p.get("type") in ("reverb", "delay"))
    return None
print(eval(sys.argv[2]))
PY
}
# Saved every two seconds until the session holds EXPECTED: the drag's
# release may reach the engine after the first Ctrl+S on a busy machine.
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
# The tracks in the header column's order, as the window shows them.
shown_order() { text_of uitest.engineProbe | python3 -c 'import json,sys; print(",".join(json.load(sys.stdin)["tracks"]))'; }
level_of() { readout "$1" 2>/dev/null | cut -d' ' -f1; }
level_is_not() { [ -n "$(level_of "$1")" ] && [ "$(level_of "$1")" != "$2" ]; }
level_is() { [ "$(level_of "$1")" = "$2" ]; }
order_is() { [ "$(shown_order 2>/dev/null)" = "$1" ]; }

open_session "$SESSION" 1500 900
wait_for "the track headers" showing "track.io.$KEYS"
sleep 1
[ "$(shown_order)" = "Drums,Keys" ] || fail "the session opened with the tracks $(shown_order)"
START=$(level_of "$KEYS")
[ "$START" = "$(level_of "$DRUMS")" ] || fail "the two tracks open at different levels: $START, $(level_of "$DRUMS")"

# vol_drag ID DY SHOT: a press on the track's volume number (the routing
# section's third row, 50 points down its box), dragged DY points up or down
# in small steps, a screenshot before the release.
vol_drag() {
  local ix iy iw ih dx dy x y
  read -r ix iy iw ih <<<"$(bounds_of "track.io.$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  x=$((ix + dx + iw - 20))
  y=$((iy + dy + 60))
  focus
  point_at "$x" "$y"
  xdotool mousedown 1
  for i in $(seq 1 12); do
    xdotool mousemove "$x" $((y + $2 * i / 12))
    sleep 0.08
  done
  shot "$3"
  xdotool mouseup 1
  sleep 0.6
}

# Keys' number dragged 120 points up, past the Drums row above it.
vol_drag "$KEYS" -120 keys-dragging-up
wait_for "Keys at a new level" level_is_not "$KEYS" "$START"
KEYS_UP=$(level_of "$KEYS")
save_until 'volume("Keys") > 0.5' True "the Keys level raised"
[ "$(saved order)" = "Drums,Keys" ] || fail "the volume drag moved the tracks: the saved session has $(saved order)"
[ "$(shown_order)" = "Drums,Keys" ] || fail "the volume drag moved the tracks: the headers show $(shown_order)"
[ "$(level_of "$DRUMS")" = "$START" ] || fail "the Drums level moved with the Keys drag: $(level_of "$DRUMS")"
shot keys-up

# One Ctrl+Z: the whole drag undone, the order as it was.
key ctrl+z
wait_for "the Keys level back at $START after one undo" level_is "$KEYS" "$START"
save_until 'volume("Keys")' 0.5 "the Keys level after one undo"
[ "$(saved order)" = "Drums,Keys" ] || fail "after one undo the saved session has the tracks $(saved order)"
shot keys-undone

# Drums' number dragged 120 points down, past the Keys row below it.
vol_drag "$DRUMS" 120 drums-dragging-down
wait_for "Drums at a new level" level_is_not "$DRUMS" "$START"
save_until 'volume("Drums") < 0.5' True "the Drums level lowered"
[ "$(saved order)" = "Drums,Keys" ] || fail "the volume drag moved the tracks: the saved session has $(saved order)"
[ "$(shown_order)" = "Drums,Keys" ] || fail "the volume drag moved the tracks: the headers show $(shown_order)"
[ "$(level_of "$KEYS")" = "$START" ] || fail "the Keys level moved with the Drums drag: $(level_of "$KEYS")"
shot drums-down
key ctrl+z
wait_for "the Drums level back at $START after one undo" level_is "$DRUMS" "$START"
save_until 'volume("Drums")' 0.5 "the Drums level after one undo"
[ "$(saved order)" = "Drums,Keys" ] || fail "after one undo the saved session has the tracks $(saved order)"

# The Drums header's first plug-in slot (Reverb) dragged 120 points down,
# past the Keys row: Reverb goes after Delay, the tracks stay.
read -r PX PY PW PH <<<"$(bounds_of "track.pluginSlots.$DRUMS")"
read -r DX DY <<<"$(x_offset Korimbale)"
drag $((PX + DX + PW / 2)) $((PY + DY + 6 + 10)) $((PX + DX + PW / 2)) $((PY + DY + 6 + 10 + 120)) "" shot slot-dragging
save_until 'chain("Drums")' "delay,reverb" "the slot's drag"
[ "$(saved order)" = "Drums,Keys" ] || fail "the slot's drag moved the tracks: the saved session has $(saved order)"
[ "$(shown_order)" = "Drums,Keys" ] || fail "the slot's drag moved the tracks: the headers show $(shown_order)"

# A drag on the row away from its controls still reorders: the Keys row
# taken by its name strip and dragged above Drums.
read -r RX RY RW RH <<<"$(bounds_of "track.sidebarControls.$KEYS")"
read -r DX DY <<<"$(x_offset Korimbale)"
drag $((RX + DX + 60)) $((RY + DY + 12)) $((RX + DX + 60)) $((RY + DY - 90))
wait_for "the Keys row above Drums" order_is "Keys,Drums"
save_until order "Keys,Drums" "the header drag's reorder"
[ "$KEYS_UP" != "$START" ] || fail "the first drag left Keys at $START"
shot reordered

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "header_volume_drag ($MODE): volume drags up and down change only the level, each undone by one Ctrl+Z; a slot's drag moves only its plug-in; a drag by the name still reorders; screenshots in $OUT"
