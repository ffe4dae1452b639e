#!/usr/bin/env bash
# The mixer page on the X display, with a fixture session of an audio and a
# MIDI track: a strip per track and the master, with the ids of the probe;
# a fader dragged with the pointer moves the readout to the fader law's
# level of the new position and the engine's volume with it; mute, solo and
# arm clicked show what the engine then holds; an LV2 plug-in added from
# the add menu sits in the engine's chain and its editor opens in a window
# of its own; a second instance of it opens a second window; the first
# removed while its editor shows takes its window with it; Dravo's own
# editor opens. Screenshots of the page and the editors in the build folder.
#   mixer.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin mixer mixer "$@"
field() {
  "$PROBE" "$APP_PID" find "$1" | python3 -c "import json,sys; n=json.load(sys.stdin); print(n.get('$2', n['bounds'].get('$2', '')))"
}
text_of() { field "$1" text; }
value() { field "$1" value; }
showing() { "$PROBE" "$APP_PID" find "$1" 2>/dev/null | python3 -c 'import json,sys; sys.exit(0 if json.load(sys.stdin)["showing"] else 1)'; }
bounds_of() {
  "$PROBE" "$APP_PID" find "$1" 2>/dev/null | python3 -c 'import json,sys; b=json.load(sys.stdin)["bounds"]; print(b["x"], b["y"], b["width"], b["height"])'
}
toggled() { [ "$(field "$1" toggled 2>/dev/null)" = "$2" ]; }
shot() { import -window root "$OUT/mixer-$1.png" 2>/dev/null || true; }
GUI_WAIT_TRIES=300
focus() {
  xdotool windowfocus "$WINDOW" 2>/dev/null || true
  sleep 0.2
}
click_id() {
  local x y w h
  read -r x y w h <<<"$(bounds_of "$1")"
  [ -n "$x" ] || fail "nothing showing with id $1"
  focus
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool mousemove_relative 1 1
  sleep 0.2
  xdotool click 1
  sleep 0.5
}
menu_count() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json,sys
print(len([w for w in json.load(sys.stdin)["windows"] if w.get("showing") and not w["id"].startswith("plugin.window.") and w["children"] and all(c["kind"] == "view" for c in w["children"]) and w["bounds"]["width"] < 700]))'
}
menus_are() { [ "$(menu_count 2>/dev/null)" = "$1" ]; }

SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Mix.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums" colour="ffff0000">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML

install_dravo

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_is() {
  xdotool windowsize "$WINDOW" "$1" "$2" 2>/dev/null || true
  sleep 0.3
  xdotool getwindowgeometry "$WINDOW" 2>/dev/null | grep -q "Geometry: $1x$2"
}
wait_for "the window at 1400 by 860" window_is 1400 860
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
"$PROBE" "$APP_PID" press transport.mixViewButton >/dev/null || fail "no mix page button"
DRUMS=1001
KEYS=1003
for id in mixer.channel.$DRUMS mixer.channel.$KEYS mixer.channel.master mixer.fader.$DRUMS mixer.volume.$DRUMS mixer.volumeDb.$DRUMS mixer.pluginSlots.$DRUMS mixer.io.$DRUMS; do
  wait_for "$id on the page" showing "$id"
done
# The strips in timeline order, the master last.
read -r DX _ _ _ <<<"$(bounds_of mixer.channel.$DRUMS)"
read -r KX _ _ _ <<<"$(bounds_of mixer.channel.$KEYS)"
read -r MX _ _ _ <<<"$(bounds_of mixer.channel.master)"
[ "$DX" -lt "$KX" ] && [ "$KX" -lt "$MX" ] || fail "the strips are not Drums, Keys, Master: $DX $KX $MX"
becomes "0.0" "the readout of a new track" text_of mixer.volumeDb.$DRUMS
sleep 1
shot page

# Drag the fader 60 points down from its knob: the readout and the engine follow the law.
read -r FX FY FW FH <<<"$(bounds_of mixer.fader.$DRUMS)"
TRAVEL=$((FH - 40))
POSITION=$(text_of mixer.volume.$DRUMS)
KNOB_Y=$(python3 -c "print(round($FY + 20 + $TRAVEL * (1 - $POSITION)))")
focus
xdotool mousemove $((FX + 22)) "$KNOB_Y"
sleep 0.3
xdotool mousedown 1
for step in 10 20 30 40 50 60; do
  xdotool mousemove $((FX + 22)) $((KNOB_Y + step))
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
EXPECTED=$(python3 -c "
t=$TRAVEL; c=min(max($KNOB_Y + 60 - ($FY + 20), 0), t); p=1 - c / t
print('%.6f' % p)")
EXPECTED_DB=$(python3 -c "
import math
p=$EXPECTED
print('%.1f' % (20 * math.log(p) + 6 if p > 0 else -100))")
becomes "$EXPECTED" "the fader's position after the drag" text_of mixer.volume.$DRUMS
becomes "$EXPECTED_DB" "the readout after the drag" text_of mixer.volumeDb.$DRUMS
ENGINE=$(strip $DRUMS volume)
python3 -c "import sys; sys.exit(0 if abs($ENGINE - $EXPECTED) < 2e-6 else 1)" || fail "the engine holds $ENGINE, not $EXPECTED"
shot fader

# Mute, solo and arm: the buttons show what the engine holds.
click_id mixer.muteButton.$DRUMS
wait_for "the engine's mute" strip_is $DRUMS muted true
wait_for "the mute button lit" toggled mixer.muteButton.$DRUMS True
click_id mixer.soloButton.$KEYS
wait_for "the engine's solo" strip_is $KEYS soloed true
wait_for "the solo button lit" toggled mixer.soloButton.$KEYS True
click_id mixer.muteButton.$DRUMS
wait_for "the mute undone" strip_is $DRUMS muted false
click_id mixer.armButton.$DRUMS
ARMED=$(strip $DRUMS armed)
if [ "$ARMED" = true ]; then
  wait_for "the arm button lit" toggled mixer.armButton.$DRUMS True
else
  wait_for "the arm button dark as the engine is" toggled mixer.armButton.$DRUMS False
fi
shot buttons

# An LV2 plug-in from the add menu: type, category, maker, plug-in.
pick_row() {
  local row=$1 xy
  xy=$(menu_rows | sed -n "${row}p")
  [ -n "$xy" ] || fail "no row $row in the menu"
  # shellcheck disable=SC2086
  xdotool mousemove $xy
  sleep 0.6
  xdotool click 1
  sleep 0.6
}
# add_from_menu TYPE_ROW: the first plug-in of the first maker of the first category of that type.
add_from_menu() {
  click_id mixer.addPlugin.$DRUMS
  wait_for "the add menu" menus_are 1
  pick_row "$1"
  wait_for "the category menu" menus_are 2
  pick_row 1
  wait_for "the maker menu" menus_are 3
  pick_row 1
  wait_for "the plug-in menu" menus_are 4
  # A loaded machine can let the click on a row go while it is highlighted:
  # clicked again while the menus still show.
  for _ in 1 2 3 4 5; do
    [ -z "$(menu_rows | sed -n 1p)" ] || pick_row 1
    menus_are 0 && break
    sleep 1
  done
  menus_are 0 || fail "the plug-in menu did not take the plug-in"
}
# The types are sorted: Built-In, LV2, VST3.
add_from_menu 2
wait_for "the plug-in in the strip" sh -c "[ -n \"\$('$PROBE' '$APP_PID' find mixer.pluginSlots.$DRUMS | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\",\"\"))')\" ]"
PLUGIN=$(value mixer.pluginSlots.$DRUMS)
shot plugin-added
# Its slot opens its editor, a window the engine makes, known by the instance's id.
read -r SX SY SW SH <<<"$(bounds_of mixer.pluginSlots.$DRUMS)"
# slot_xy N: the middle of slot N (from 0) of the strip's chain.
slot_xy() { echo $((SX + SW / 2)) $((SY + 6 + $1 * 30 + 12)); }
click_slot() {
  local x y
  read -r x y <<<"$(slot_xy "$1")"
  focus
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click "${2:-1}"
  sleep 0.5
}
# The editor windows showing, one id a line.
editor_windows() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json,sys
for w in json.load(sys.stdin)["windows"]:
    if w["id"].startswith("plugin.window.") and w.get("showing"):
        print(w["id"])'
}
editors_are() { [ "$(editor_windows 2>/dev/null | wc -l)" = "$1" ]; }
chain_count() { value mixer.pluginSlots.$DRUMS | python3 -c 'import sys; t=sys.stdin.read().strip(); print(len(t.split(", ")) if t else 0)'; }
chain_is() { [ "$(chain_count 2>/dev/null)" = "$1" ]; }
alive() { kill -0 "$APP_PID" 2>/dev/null || fail "the program is gone"; }
# The editors open centred and on top (some plug-ins add a window of their
# own): moved to the screen's right-hand corner, they leave the strips free.
editors_aside() {
  local w
  sleep 1
  # Every window of the display's top level but the program's own.
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    [ "$((w))" = "$WINDOW" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable" || continue
    xdotool windowmove "$w" 1150 620 2>/dev/null || true
  done
  sleep 0.5
}
# open_is N: how many slots of the chain show their editor open.
open_is() { [ "$(value mixer.pluginSlots.$DRUMS | grep -o '(open)' | wc -l)" = "$1" ]; }
click_slot 0
wait_for "the editor window of $PLUGIN" editors_are 1
wait_for "the slot showing its editor open" open_is 1
FIRST=$(editor_windows)
sleep 1
shot editor
editors_aside

# The same plug-in once more: two instances of one name, two windows.
add_from_menu 2
wait_for "the second $PLUGIN in the chain" chain_is 2
click_slot 1
wait_for "a second editor window" editors_are 2
wait_for "both slots showing their editors open" open_is 2
SECOND=$(editor_windows | grep -v -x "$FIRST")
[ -n "$SECOND" ] || fail "the second slot brought up the first one's window"
sleep 1
shot editors-two
editors_aside

# The first removed from its slot's menu while its editor shows: its window goes, the other stays.
click_slot 0 3
wait_for "the slot's menu" menus_are 1
# A menu just shown on a loaded machine can let the first click go: clicked again while it shows.
for _ in 1 2 3 4 5; do
  menus_are 0 && break
  [ -z "$(menu_rows | sed -n 2p)" ] || pick_row 2
  sleep 1
done
menus_are 0 || fail "the slot's menu did not take \"Remove Plugin\""
wait_for "one $PLUGIN left in the chain" chain_is 1
wait_for "the removed plug-in's window gone" sh -c "! '$PROBE' '$APP_PID' tree | grep -q '\"$FIRST\"'"
alive
[ "$(editor_windows)" = "$SECOND" ] || fail "the other editor did not stay: $(editor_windows | tr '\n' ' ')"
wait_for "the remaining slot still showing its editor open" open_is 1
shot editor-removed

# Dravo from the add menu, and its own editor.
add_from_menu 3
wait_for "Dravo in the chain" sh -c "'$PROBE' '$APP_PID' find mixer.pluginSlots.$DRUMS | grep -q Dravo"
DRAVO_SLOT=$(value mixer.pluginSlots.$DRUMS | python3 -c 'import sys; print([i for i, n in enumerate(sys.stdin.read().strip().split(", ")) if n.startswith("Dravo")][0])')
click_slot "$DRAVO_SLOT"
wait_for "Dravo's editor window" editors_are 2
sleep 2
alive
shot dravo-editor
echo "mixer: ok ($PLUGIN, Dravo)"
