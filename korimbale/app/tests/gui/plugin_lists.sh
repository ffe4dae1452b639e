#!/usr/bin/env bash
# What the plug-in and routing views show, on a display with or without a
# window manager (openbox, started for this test alone, with "wm"):
#  - a plug-in slot's tooltip goes when the add menu opens (clicked as the
#    pointer reaches it), and no tooltip shows while the menu does (its
#    "LV2" row in sight);
#  - the bus lists are in the order of their numbers (Bus1, Bus2 ... Bus10)
#    in a track header's output and input menus and in a mixer strip's;
#  - the sampler's information line gives a 327 s sample's length.
# Screenshots in the build folder.
#   plugin_lists.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "plugin_lists ($MODE)" "plugin-lists-$MODE" "$1" "$2"
GUI_WAIT_TRIES=300

[ "$MODE" = wm ] && start_window_manager

PADS=1001
DRUMS=1021
SAMPLER=1011
LONG="$WORK/long take.wav"
# 327 s of silence at 8 kHz: a header, then a sparse file of zeros.
python3 - "$LONG" <<'PY'
import struct, sys
frames = 327 * 8000
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + frames * 2) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16))
    f.write(b"data" + struct.pack("<I", frames * 2))
PY
truncate -s $((44 + 327 * 8000 * 2)) "$LONG"
SESSION="$HOME/Music/Korimbale/Sessions/Lists.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="$PADS" name="Pads" tags="midi">
    <PLUGIN type="sampler" id="$SAMPLER">
      <SOUND source="$LONG" name="long take" startTime="0" length="0" gainDb="0" pan="0" keyNote="60" minNote="0" maxNote="127" openEnded="0"/>
    </PLUGIN>
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="$DRUMS" name="Drums">
    <PLUGIN type="volume" id="1025"/>
    <PLUGIN type="level" id="1027"/>
  </TRACK>
</EDIT>
XML

# The popup menus showing, newest last (each a window of the probe's tree).
menus() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
ms = [w for w in json.load(sys.stdin)["windows"] if w.get("showing") and not w["id"].startswith("plugin.window.") and w["children"] and all(c["kind"] == "view" for c in w["children"]) and w["bounds"]["width"] < 700]
print(len(ms))'
}
menus_are() { [ "$(menus 2>/dev/null)" = "$1" ]; }
# The rows of the newest menu: "x y text", one a line.
menu_texts() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
ms = [w for w in json.load(sys.stdin)["windows"] if w.get("showing") and not w["id"].startswith("plugin.window.") and w["children"] and all(c["kind"] == "view" for c in w["children"]) and w["bounds"]["width"] < 700]
for c in (ms[-1]["children"] if ms else []):
    b = c["bounds"]
    if b["height"] > 15:
        print(b["x"] + b["width"] // 3, b["y"] + b["height"] // 2, c.get("text", ""))'
}
# The row of the newest menu with that text, "x y".
menu_row_of() { menu_texts | awk -v t="$1" '{ x = $1; y = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if ($0 == t) { print x, y; exit } }'; }
tooltip_showing() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
sys.exit(0 if any(w["id"] == "instantHelp.tooltip" and w.get("showing") for w in json.load(sys.stdin)["windows"]) else 1)'
}
no_menu() { menus_are 0; }
close_menus() {
  for _ in 1 2 3; do
    menus_are 0 && return 0
    xdotool key Escape
    sleep 0.4
  done
  menus_are 0 || fail "the menus did not close"
}
# bus_order BUTTON WHAT: the menu of that button opened, its "Bus" row
# opened, and the bus names it lists, one line.
bus_order() {
  local x y row
  read -r x y <<<"$(where "$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  click_for_menu $((x + dx)) $((y + dy)) "$2"
  row=$(menu_row_of Bus)
  [ -n "$row" ] || fail "$2 has no Bus row: $(menu_texts | cut -d' ' -f3- | tr '\n' '|')"
  # shellcheck disable=SC2086
  xdotool mousemove $row
  sleep 0.4
  xdotool click 1
  wait_for "the bus list of $2" menus_are 2
  sleep 0.3
  menu_texts | cut -d' ' -f3- | tr '\n' ' ' | sed 's/ $//'
}
EXPECTED_BUSES="Bus1 Bus2 Bus3 Bus4 Bus5 Bus6 Bus7 Bus8 Bus9 Bus10"

open_session "$SESSION" 1500 900
wait_for "the Pads header's plug-in box" showing "track.pluginSlots.$PADS"
wait_for "the sampler in the Pads header" sh -c "'$PROBE' '$APP_PID' find track.pluginSlots.$PADS | grep -q Sampler"
sleep 1

# ---- The slot's tooltip, then the add menu: the tooltip goes and stays gone.
read -r SX SY SW SH <<<"$(bounds_of "track.pluginSlots.$PADS")"
read -r DX DY <<<"$(x_offset Korimbale)"
focus
# From the lanes, where no help shows, onto the slot.
xdotool mousemove 800 500
sleep 0.3
point_at $((SX + DX + SW / 2)) $((SY + DY + 6 + 10))
wait_for "the slot's tooltip" tooltip_showing
shot slot-tooltip
# The add button clicked as the pointer reaches it, as a quick hand does.
read -r PX PY <<<"$(where "track.addPlugin.$PADS")"
xdotool mousemove $((PX + DX)) $((PY + DY)) click 1
wait_for "the add menu" menus_are 1
# The tooltip has had every chance to come back over the menu.
sleep 1.5
shot add-menu
! tooltip_showing || fail "a tooltip shows over the add menu"
[ -n "$(menu_row_of LV2)" ] || fail "the add menu has no LV2 row: $(menu_texts | cut -d' ' -f3- | tr '\n' '|')"
# The pointer over the menu's rows: still no tooltip.
read -r LX LY <<<"$(menu_row_of LV2)"
xdotool mousemove "$LX" "$LY"
sleep 1
! tooltip_showing || fail "a tooltip shows over the add menu's rows"
close_menus

# ---- The bus lists in the order of their numbers: the header's menus.
GOT=$(bus_order "track.io.outputMenu.$DRUMS" "the Drums header's output menu")
shot header-output-buses
[ "$GOT" = "$EXPECTED_BUSES" ] || fail "the header's output menu lists the buses as $GOT"
close_menus
GOT=$(bus_order "track.io.inputMenu.$DRUMS" "the Drums header's input menu")
[ "$GOT" = "$EXPECTED_BUSES" ] || fail "the header's input menu lists the buses as $GOT"
close_menus

# ---- ... and the mixer strip's.
press transport.mixViewButton
wait_for "the mixer's output menu of Drums" showing "mixer.io.outputMenu.$DRUMS"
sleep 1
GOT=$(bus_order "mixer.io.outputMenu.$DRUMS" "the Drums strip's output menu")
shot mixer-output-buses
[ "$GOT" = "$EXPECTED_BUSES" ] || fail "the mixer's output menu lists the buses as $GOT"
close_menus

# ---- The sampler's information line: the sample's own length.
sampler_window() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
for w in json.load(sys.stdin)["windows"]:
    if w["id"] == "plugin.window.'"$SAMPLER"'" and w.get("showing"):
        sys.exit(0)
sys.exit(1)'
}
sampler_texts() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    if n.get("kind") == "label" and n.get("text"):
        print(n["text"])
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    if w["id"] == "plugin.window.'"$SAMPLER"'":
        walk(w)'
}
info_line() { sampler_texts 2>/dev/null | grep '^File: ' || true; }
wait_for "the sampler in the strip" sh -c "'$PROBE' '$APP_PID' find mixer.pluginSlots.$PADS | grep -q Sampler"
read -r MX MY MW MH <<<"$(bounds_of "mixer.pluginSlots.$PADS")"
read -r DX DY <<<"$(x_offset Korimbale)"
focus
xdotool mousemove $((MX + DX + MW / 2)) $((MY + DY + 6 + 12))
sleep 0.3
xdotool click 1
wait_for "the sampler's window" sampler_window
becomes "File: long take   Start: 0.00s   Len: 327.00s" "the sampler's information line" info_line
sleep 0.5
shot sampler

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "plugin_lists ($MODE): no tooltip over the add menu, buses in their numbers' order in the header's and the strip's menus, the sampler's length line of a 327 s sample; screenshots in $OUT"
