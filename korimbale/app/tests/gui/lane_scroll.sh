#!/usr/bin/env bash
# The track headers and the lanes scroll as one, to the very bottom, on a
# display with or without a window manager (openbox, started for this test
# alone, with "wm"): a session of ten tracks (audio and MIDI in turn) in a
# window that shows fewer, wheeled to the bottom over the header column and
# then over the lanes, has every lane level with its header row; the last
# audio track's row then takes a sound file dropped on the lanes beside it
# (a new clip on its lane). Screenshots in the build folder.
#   lane_scroll.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "lane_scroll ($MODE)" "lane-scroll-$MODE" "$1" "$2"
GUI_WAIT_TRIES=300

[ "$MODE" = wm ] && start_window_manager

SESSION="$HOME/Music/Korimbale/Sessions/Ten.dravoedit"
python3 - "$SESSION" <<'PY'
import sys
tracks = []
for i in range(10):
    tid, vol, lev = 2001 + i, 3001 + 2 * i, 3002 + 2 * i
    kind = ' tags="midi"' if i % 2 else ""
    name = ("Keys %d" if i % 2 else "Audio %d") % (i + 1)
    tracks.append('  <TRACK id="%d" name="%s"%s>\n    <PLUGIN type="volume" id="%d"/>\n    <PLUGIN type="level" id="%d"/>\n  </TRACK>' % (tid, name, kind, vol, lev))
open(sys.argv[1], "w").write('<EDIT projectID="1/1">\n' + "\n".join(tracks) + "\n</EDIT>\n")
PY
python3 - "$WORK/Tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 330 * i / 22050))) for i in range(22050 * 2)))
PY

# "header lane" of each track, the screen y of its header row and of its lane.
rows_and_lanes() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
rows, lanes = {}, {}
def walk(n):
    i = n.get("id", "")
    if i.startswith("track.sidebar.") and i[len("track.sidebar."):].isdigit():
        rows[i[len("track.sidebar."):]] = n["bounds"]["y"]
    elif i.startswith("track-") and i[len("track-"):].isdigit():
        lanes[i[len("track-"):]] = n["bounds"]["y"]
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    walk(w)
for t in sorted(rows):
    print(t, rows[t], lanes.get(t, "none"))'
}
# The tracks whose lane is not level with its header row, "id row lane" each.
misaligned() { rows_and_lanes | awk '$3 == "none" || ($2 - $3 > 1 || $3 - $2 > 1)'; }
aligned() { [ -n "$(rows_and_lanes)" ] && [ -z "$(misaligned)" ]; }
top_of() { bounds_of "$1" | cut -d' ' -f2; }
# wheel_to_bottom ID: the wheel turned down over that component until what
# it shows stops moving (the first header row's place tells).
wheel_to_bottom() {
  local x y w h before after
  read -r x y w h <<<"$(bounds_of "$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  focus
  point_at $((x + dx + w / 2)) $((y + dy + h / 2))
  after=$(top_of track.sidebar.2001)
  for _ in $(seq 1 40); do
    before=$after
    for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
    sleep 0.5
    after=$(top_of track.sidebar.2001)
    [ "$after" = "$before" ] && return 0
  done
  fail "the wheel over $1 never reached the bottom"
}
wheel_to_top() {
  local x y w h
  read -r x y w h <<<"$(bounds_of "$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  focus
  point_at $((x + dx + w / 2)) $((y + dy + h / 2))
  for _ in $(seq 1 40); do xdotool click 4; sleep 0.05; done
  sleep 0.5
}

open_session "$SESSION" 1400 800
wait_for "the ten header rows" sh -c "[ \"\$('$PROBE' '$APP_PID' tree | grep -o '\"id\": \"track.sidebar.20[0-9][0-9]\"' | sort -u | wc -l)\" = 10 ]"
sleep 1
aligned || fail "the lanes are not level with their headers at first: $(misaligned)"
FIRST_TOP=$(top_of track.sidebar.2001)
shot top

# The header column wheeled to the bottom: the lanes follow all the way.
wheel_to_bottom sidebar.scrollView
[ "$(top_of track.sidebar.2001)" -lt "$FIRST_TOP" ] || fail "the header column did not scroll"
wait_quietly aligned || fail "not every lane level with its header after the header column's wheel: $(misaligned | tr '\n' ';')"
shot headers-wheeled
wheel_to_top sidebar.scrollView
wait_quietly aligned || fail "not every lane level with its header back at the top: $(misaligned | tr '\n' ';')"

# The lanes wheeled to the bottom: the header column follows all the way.
wheel_to_bottom editor.timelineScrollView
[ "$(top_of track.sidebar.2001)" -lt "$FIRST_TOP" ] || fail "the lanes did not scroll"
wait_quietly aligned || fail "not every lane level with its header after the lanes' wheel: $(misaligned | tr '\n' ';')"
shot lanes-wheeled

# Back at the bottom by the header column, a sound file dropped on the
# lanes level with the last audio track's row lands on that track.
wheel_to_top editor.timelineScrollView
wheel_to_bottom sidebar.scrollView
wait_quietly aligned || fail "not every lane level with its header: $(misaligned | tr '\n' ';')"
read -r RX RY RW RH <<<"$(bounds_of track.sidebar.2009)"
read -r VX VY VW VH <<<"$(bounds_of editor.timelineScrollView)"
"$PROBE" "$APP_PID" drop $((VX + 200)) $((RY + RH / 2)) "$WORK/Tone.wav" >/dev/null || fail "the lanes did not take the drop"
lane_has_clip() { [ "$(lane_clips 8 2>/dev/null)" != "[]" ] && [ -n "$(lane_clips 8 2>/dev/null)" ]; }
wait_for "the dropped file on the Audio 9 lane" lane_has_clip
[ "$(clip_count)" = 1 ] || fail "the drop made $(clip_count) clips"
sleep 0.5
shot dropped

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "lane_scroll ($MODE): headers and lanes level at the bottom whichever is wheeled, and a drop beside a header lands on its track; screenshots in $OUT"
