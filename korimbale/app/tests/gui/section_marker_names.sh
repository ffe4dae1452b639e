#!/usr/bin/env bash
# A new section marker's name typed at once, on a display with or without a
# window manager (openbox, started for this test alone, with "wm"): "Add
# Section Marker" is chosen from the marker row's menu and "Verse N" typed
# straight after the click on the menu's row, with no wait, then Return.
# Each of several markers, made one after the other along the row, is named
# exactly as typed: the field has the keys from the moment it shows, the
# first one too. A click elsewhere while a name is typed ends the naming
# with what was typed and is taken where it lands. Screenshots in the build
# folder.
#   section_marker_names.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "section_marker_names ($MODE)" "section-marker-names-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600
ROUNDS=6

[ "$MODE" = wm ] && start_window_manager

SESSION="$HOME/Music/Korimbale/Sessions/Names.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums"/>
</EDIT>
XML

markers() { probe_value uitest.sessionState "json.dumps(d['sectionMarkers'])"; }
markers_are() { [ "$(markers 2>/dev/null)" = "$1" ]; }

open_session "$SESSION" 1500 900
wait_for "the marker row" showing editor.sectionMarkers
sleep 1

# The row's menu at x, its first row ("Add Section Marker") clicked and the
# name typed in the same breath. A window the manager has just mapped can
# take the first click for itself, and can still be moving: the row is
# found afresh for every try, where the X server has the window.
row_menu_at() {
  local mx my mw mh dx dy
  has_menu && return 0
  read -r mx my mw mh <<<"$(bounds_of editor.sectionMarkers)"
  read -r dx dy <<<"$(x_offset Korimbale)"
  click_at $((mx + dx + $1)) $((my + dy + mh / 2)) 3
  for _ in $(seq 1 20); do
    has_menu && return 0
    sleep 0.1
  done
  return 1
}
add_and_type_at_once() {
  local row rx ry
  GUI_WAIT_TRIES=10 wait_for "the marker row's menu" row_menu_at "$1"
  row=$(menu_row 1)
  [ -n "$row" ] || fail "no first row in the marker row's menu"
  read -r rx ry <<<"$row"
  xdotool mousemove "$rx" "$ry"
  sleep 0.3
  # The click on the row and the keys, with nothing between them. The
  # program is held still (SIGSTOP) from before the click until every key
  # has been typed: the X server queues the click and the keys for it in
  # that order, and the program, let go, reads them in one go, each key
  # straight after the click has been handled. So the first key comes at
  # the earliest moment the name field could exist, every time, as on a
  # machine too busy to run the program between the click and the keys: a
  # field that shows only on a turn after the click's misses the keys in
  # every round, not in most.
  local typed=0
  kill -STOP "$APP_PID"
  xdotool click 1 type --delay 40 "$2" || typed=$?
  kill -CONT "$APP_PID"
  [ "$typed" = 0 ] || fail "xdotool could not click and type \"$2\""
  xdotool key Return
}

EXPECTED=()
for round in $(seq 1 "$ROUNDS"); do
  name="Verse $((round + 1))"
  add_and_type_at_once $((60 + round * 90)) "$name"
  EXPECTED+=("\"$name\"")
  want="[$(IFS=,; echo "${EXPECTED[*]}" | sed 's/,/, /g')]"
  becomes "$want" "round $round: the markers after \"$name\" was typed at once" markers
  [ "$round" = 1 ] && shot first-named
done
shot all-named
# Typing went to the field alone: no key reached the arrangement.
[ "$(value transport.playButton)" = stopped ] || fail "a typed space reached the transport ($(value transport.playButton))"

# A click elsewhere while a name is being typed ends the naming with what
# was typed and does what it does there: on the ruler it moves the start
# marker. The first marker ("Verse 2", 150 points in) renamed by a double
# click on its chip.
read -r mx my mw mh <<<"$(bounds_of editor.sectionMarkers)"
read -r dx dy <<<"$(x_offset Korimbale)"
focus
point_at $((mx + dx + 160)) $((my + dy + mh / 2))
xdotool click --repeat 2 --delay 80 1
wait_for "the rename field" showing editor.sectionMarkers.nameField
xdotool type --delay 40 "Intro"
read -r rx ry rw rh <<<"$(bounds_of editor.timelineRuler)"
point_at $((rx + dx + 500)) $((ry + dy + rh / 2))
xdotool click 1
EXPECTED[0]='"Intro"'
want="[$(IFS=,; echo "${EXPECTED[*]}" | sed 's/,/, /g')]"
becomes "$want" "the marker renamed by the click elsewhere" markers
wait_for "the click on the ruler taken too: the start marker at 5 s" has_value editor.timelineRuler "5.000"
hidden editor.sectionMarkers.nameField || fail "the rename field still shows after the click elsewhere"
shot renamed-by-a-click-elsewhere

echo "section_marker_names ($MODE): $ROUNDS markers named exactly as typed straight after \"Add Section Marker\"; screenshots in $OUT"
