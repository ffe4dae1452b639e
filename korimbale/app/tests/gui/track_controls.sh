#!/usr/bin/env bash
# The arrangement's track controls and menus on the X display, with a
# fixture session: every header shows its plug-in box and its I/O box, and
# Shift+Ctrl+P and Shift+Ctrl+I hide and show them; the menu bar holds
# View, whose menu a screenshot shows; Shift+Ctrl+M opens the 340 by 400
# "Marker Locations" window and closes it again; a right click on the empty
# marker row adds a section marker there, whose name field takes the name
# typed; a right click on a header offers "Duplicate track"
# and "Delete Track", and a duplicate is made; a right click on the colour
# strip opens the palette and a swatch recolours the track; at 800 by 600
# with both panes asked for the timeline keeps its minimum width with the
# zoom buttons in it; the horizontal wheel buttons scroll the timeline and
# keypad minus zooms out. Then, started with no audio server to reach, the
# transport names what to start or choose and play does not start.
# Screenshots in the build folder.
#   track_controls.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin track_controls track-controls "$@"
state() {
  "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)['text'])['$1']))"
}
state_is() { [ "$(state "$1" 2>/dev/null)" = "$2" ]; }
GUI_WAIT_TRIES=200

SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Controls.dravoedit"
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

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_is() {
  xdotool windowsize "$WINDOW" "$1" "$2" 2>/dev/null || true
  sleep 0.3
  xdotool getwindowgeometry "$WINDOW" 2>/dev/null | grep -q "Geometry: $1x$2"
}
wait_for "the window at 1400 by 800" window_is 1400 800
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
wait_for "the assistant pane" showing session.assistantPane
sleep 1
DRUMS=1001

# The plug-in box and the I/O box, side by side after the controls.
wait_for "the plug-in box" showing "track.pluginSlots.$DRUMS"
showing "track.io.$DRUMS" || fail "no I/O box"
read -r CX CY CW CH <<<"$(bounds_of "track.sidebarControls.$DRUMS")"
read -r PX PY PW PH <<<"$(bounds_of "track.pluginSlots.$DRUMS")"
read -r OX OY OW OH <<<"$(bounds_of "track.io.$DRUMS")"
[ "$PX" -ge $((CX + CW)) ] && [ "$OX" -ge $((PX + PW)) ] || fail "the boxes are not controls | plug-ins | I/O: $CX+$CW, $PX+$PW, $OX+$OW"
[ "$PW" = 100 ] && [ "$OW" = 100 ] || fail "the boxes are $PW and $OW wide, not 100"
shot headers
key shift+ctrl+p
wait_for "the plug-in boxes hidden" hidden "track.pluginSlots.$DRUMS"
key shift+ctrl+i
wait_for "the I/O boxes hidden" hidden "track.io.$DRUMS"
shot headers-bare
key shift+ctrl+p
key shift+ctrl+i
wait_for "the plug-in boxes back" showing "track.pluginSlots.$DRUMS"
wait_for "the I/O boxes back" showing "track.io.$DRUMS"

# The menu bar: File, Edit, View; the View menu opened from it.
read -r BX BY BW BH <<<"$(bounds_of mainMenu.bar)"
[ -n "$BW" ] || fail "no menu bar"
# The third name of the bar: each item is as wide as its text plus the bar's height.
click_for_menu $((BX + 2 * (BH + 30) + (BH + 30) / 2)) $((BY + BH / 2)) "the View menu"
shot view-menu
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5

# Shift+Ctrl+M: the Marker Locations window, 340 by 400.
key shift+ctrl+m
MARKERS=$(visible_window '^Marker Locations$')
sleep 0.5
geometry=$(xdotool getwindowgeometry "$MARKERS" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "340x400" ] || fail "the Marker Locations window is $geometry, not 340x400"
shot marker-locations
# The same key closes it again, and opens it once more; Escape closes it too.
markers_closed() { ! xdotool search --onlyvisible --name '^Marker Locations$' >/dev/null 2>&1; }
xdotool windowfocus "$MARKERS" 2>/dev/null || true
sleep 0.3
xdotool key shift+ctrl+m
wait_for "Shift+Ctrl+M to close the Marker Locations window" markers_closed
key shift+ctrl+m
MARKERS=$(visible_window '^Marker Locations$')
sleep 0.5
xdotool windowfocus "$MARKERS" 2>/dev/null || true
sleep 0.3
xdotool key Escape
wait_for "Escape to close the Marker Locations window" markers_closed

# A section marker added on the empty marker row, its name field open.
state_is sectionMarkers "[]" || fail "the fixture has markers: $(state sectionMarkers)"
read -r MX MY MW MH <<<"$(bounds_of editor.sectionMarkers)"
click_for_menu $((MX + 210)) $((MY + MH / 2)) "the marker row's menu" 3
shot marker-menu
take_menu_row 1
wait_for "the new marker" sh -c "[ \"\$('$PROBE' '$APP_PID' find uitest.sessionState | python3 -c \"import json,sys; print(len(json.loads(json.load(sys.stdin)['text'])['sectionMarkers']))\")\" = 1 ]"
sleep 0.5
state_is sectionMarkers '["Section 1"]' || fail "the new marker is named $(state sectionMarkers)"
# The new marker's name field opens in place and takes the keys a person
# types: "Verse" names the marker ("s" is no split, nothing reaches the lanes).
showing editor.sectionMarkers.nameField || fail "no name field on the new marker"
shot marker-added
xdotool type --delay 80 "Verse"
xdotool key Return
wait_for "the marker named as typed" state_is sectionMarkers '["Verse"]'

# The header's menu: "Duplicate track" makes a copy.
COUNT=$(state trackCount)
read -r CX CY CW CH <<<"$(bounds_of "track.sidebarControls.$DRUMS")"
click_for_menu $((CX + 80)) $((CY + 12)) "the header's menu" 3
[ "$(menu_rows | wc -l)" = 2 ] || fail "the header's menu holds $(menu_rows | wc -l) rows, not Duplicate and Delete"
shot header-menu
take_menu_row 1
wait_for "the duplicate" state_is trackCount $((COUNT + 1))

# The colour strip: the palette of swatches, one of which recolours the track.
click_at $((CX + 6)) $((CY + 20)) 3
wait_for "the palette" showing track.colorPalette
read -r QX QY QW QH <<<"$(bounds_of track.colorPalette)"
# Eight columns of 16-point swatches 4 apart inside 8 points: 8 + 8*16 + 7*4 + 8 = 172.
[ "$QW" = 172 ] || fail "the palette is $QW wide, not eight columns"
# Seventy swatches in eight columns are nine rows: 8 + 9*16 + 8*4 + 8 = 192.
[ "$QH" = 192 ] || fail "the palette is $QH high, not nine rows"
shot palette
click_at $((QX + 8 + 20 * 3 + 8)) $((QY + 8 + 20 * 2 + 8))
wait_for "the palette to close" hidden track.colorPalette
key ctrl+s
# The duplicate keeps the old colour; the first Drums track holds the new one.
drums_colour() {
  python3 -c 'import sys, xml.etree.ElementTree as ET; print([t.get("colour") for t in ET.parse(sys.argv[1]).getroot().iter("TRACK") if t.get("id") == "1001"][0])' "$SESSION"
}
new_colour_saved() { c=$(drums_colour 2>/dev/null) && [ -n "$c" ] && [ "$c" != ffff0000 ] && [ "$c" != None ]; }
wait_for "the new colour saved" new_colour_saved
shot recoloured

# 800 by 600 with both panes: the timeline keeps its minimum width.
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null || fail "no library toggle"
wait_for "the library pane" showing session.libraryPane
showing session.assistantPane || "$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
wait_for "the window at 800 by 600" window_is 800 600
sleep 1
read -r TX TY TW TH <<<"$(bounds_of editor.timelineScrollView)"
[ "$TW" -ge 300 ] || fail "the timeline is $TW wide at 800 by 600"
read -r MCX MCY MCW MCH <<<"$(bounds_of session.mainColumn)"
read -r ZX ZY ZW ZH <<<"$(bounds_of session.zoomControls)"
[ "$ZX" -ge "$MCX" ] && [ $((ZX + ZW)) -le $((MCX + MCW)) ] || fail "the zoom buttons ($ZX+$ZW) are not inside the arrangement ($MCX+$MCW)"
shot small-window
wait_for "the window back at 1400 by 800" window_is 1400 800
"$PROBE" "$APP_PID" press session.toolbar.leftSidebarToggle >/dev/null
wait_for "the library pane closed" hidden session.libraryPane
sleep 1

# Zoomed in, the wheel's buttons 7 and 6 scroll right and back.
for _ in 1 2 3 4 5 6; do key equal; done
read -r TX TY TW TH <<<"$(bounds_of editor.timelineScrollView)"
offset() { probe_value uitest.clipProbe 'round(d["horizontalOffset"])'; }
start=$(offset)
focus
xdotool mousemove $((TX + TW / 2)) $((TY + TH / 2))
sleep 0.3
xdotool click --repeat 4 --delay 100 7
wait_for "a scroll to the right" sh -c "[ \$('$PROBE' '$APP_PID' find uitest.clipProbe | python3 -c \"import json,sys; print(round(json.loads(json.load(sys.stdin)['text'])['horizontalOffset']))\") -gt $start ]"
right=$(offset)
xdotool click --repeat 2 --delay 100 6
wait_for "a scroll back to the left" sh -c "[ \$('$PROBE' '$APP_PID' find uitest.clipProbe | python3 -c \"import json,sys; print(round(json.loads(json.load(sys.stdin)['text'])['horizontalOffset']))\") -lt $right ]"
zoom=$(state zoomLevel)
key KP_Subtract
wait_for "keypad minus zooming out" sh -c "python3 -c \"import sys; sys.exit(0 if float('\$(\"$PROBE\" \"$APP_PID\" find uitest.sessionState | python3 -c \"import json,sys; print(json.loads(json.load(sys.stdin)['text'])['zoomLevel'])\")') < $zoom else 1)\""
shot wheel-and-keypad

kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

# No audio server to reach: the transport says so, play does not start.
JACK_DEFAULT_SERVER=korimbale-no-such-server JACK_NO_START_SERVER=1 "$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# Without a server the engine's start (its device probes, the plug-in
# scan) takes longer before the window shows: up to 90 s of tries.
GUI_WAIT_TRIES=900 wait_for "the window without a device" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the window at 1400 by 800" window_is 1400 800
wait_for "the transport's message" showing transport.outputMessage
message=$(field transport.outputMessage text)
case "$message" in *"No audio output"*) ;; *) fail "the message reads \"$message\"" ;; esac
"$PROBE" "$APP_PID" press transport.playButton >/dev/null || fail "no play button"
sleep 1.5
state_is isPlaying false || fail "play pretends to play without a device"
has_value transport.playButton stopped || fail "the play button shows $(value transport.playButton)"
shot no-device
echo "track_controls: boxes, View menu, markers, header menu, palette, small window, wheel buttons and the no-device message worked"
