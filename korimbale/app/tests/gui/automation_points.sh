#!/usr/bin/env bash
# Adding volume automation points, on a display with or without a window
# manager (openbox, started for this test alone, with "wm"; it takes
# Alt-clicks for moving windows): a double-click on the lane's line adds a
# point on the line, which the engine's curve then holds, and a second
# double-click further along adds another; without a manager an Alt-click
# off the line adds one where it lands as well. The saved session holds
# the points at the line's level and at the Alt-click's. Screenshots in
# the build folder.
#   automation_points.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "automation_points ($MODE)" "automation-points-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

[ "$MODE" = wm ] && start_window_manager

SESSION="$HOME/Music/Korimbale/Sessions/Points.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums">
    <PLUGIN type="volume" id="1005" volume="0.5" pan="0"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
</EDIT>
XML

open_session "$SESSION" 1500 900
wait_for "the track header" showing track.laneMode.1001
sleep 1

# The volume lane, from the lane-mode menu (Waveform, Volume, Pan).
read -r LX LY <<<"$(where track.laneMode.1001)"
read -r DX DY <<<"$(x_offset Korimbale)"
click_for_menu $((LX + DX)) $((LY + DY)) "the lane's mode menu"
xdotool key Down Down Return
wait_for "the volume lane" showing track.automation.1001
sleep 0.5
points_are() { has_value track.automation.1001 "$1 points"; }
points_are 0 || fail "the new volume lane holds $(value track.automation.1001)"

# The lane's line at the track's level (0.5, halfway up), where the X
# server has the window.
lane_point() {
  local ax ay aw ah dx dy
  read -r ax ay aw ah <<<"$(bounds_of track.automation.1001)"
  read -r dx dy <<<"$(x_offset Korimbale)"
  echo $((ax + dx + $1)) $((ay + dy + ah / 2 + ${2:-0}))
}
double_click_at() {
  focus
  point_at "$1" "$2"
  xdotool click --repeat 2 --delay 80 1
}

# A double-click on the line, then another a little beside it further on.
double_click_at $(lane_point 150)
wait_for "the engine's curve with the double-clicked point" points_are 1
shot double-clicked
double_click_at $(lane_point 450 3)
wait_for "the engine's curve with the second point" points_are 2
COUNT=2
# Alt-click, where no manager takes it: a point where it lands, off the line.
if [ "$MODE" = nowm ]; then
  alt_click $(lane_point 300 -20)
  wait_for "the engine's curve with the Alt-clicked point" points_are 3
  COUNT=3
fi
shot points

# Saved, the session holds the points on the line (and the Alt-click's above it).
focus
xdotool key ctrl+s
saved_points() {
  python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
points = [(float(p.get("t")), float(p.get("v"))) for c in root.iter("AUTOMATIONCURVE") for p in c.iter("POINT")]
print(" ".join("%.2f" % v for t, v in sorted(points)))
PY
}
saved_count() { [ "$(saved_points 2>/dev/null | wc -w)" = "$COUNT" ]; }
wait_for "the saved session with $COUNT points" saved_count
# In time order: the first double-click's (1.5 s), the Alt-click's (3 s)
# without a manager, the second double-click's (4.5 s).
read -r -a SAVED <<<"$(saved_points)"
for v in "${SAVED[0]}" "${SAVED[$((COUNT - 1))]}"; do
  python3 -c "import sys; sys.exit(0 if abs($v - 0.5) < 0.03 else 1)" || fail "a double-clicked point was saved at $v, not on the line at 0.50 (${SAVED[*]})"
done
if [ "$MODE" = nowm ]; then
  python3 -c "import sys; sys.exit(0 if ${SAVED[1]} > 0.55 else 1)" || fail "the Alt-clicked point was saved at ${SAVED[1]}, not where it landed above the line"
fi

echo "automation_points ($MODE): double-clicks on the line added points on it$([ "$MODE" = nowm ] && echo ", an Alt-click one where it landed"); the saved session holds them: $(saved_points); screenshots in $OUT"
