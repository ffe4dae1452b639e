#!/usr/bin/env bash
# A song from a loop, asked of the assistant, on the X display: a fixture
# session at 120 BPM in 4/4 with a 4-bar MIDI loop on each of four tracks
# (Drums, Bass, Vocals, Keys), a user signed in, the backend's agent on a
# fake server on 127.0.0.1 answering with the tool call that builds a pop
# song from the loop. Through the window's own executor the marker row then
# shows the ten sections, every section after the first holds the loop, the
# clips silenced for contrast are drawn switched off, and the reply says
# what was built; one Ctrl+Z gives back the loop alone. Screenshots in the
# build folder.
#   arrangement_loop.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin arrangement_loop arrangement-loop "$@"
source "$(dirname "$0")/assistant_common.sh"

cat >"$WORK/script.json" <<'JSON'
{"replies": [{"text": "Building a pop song from your loop.\nACTION: arrangement_operation|build_arrangement_from_loop|pop"}],
 "agent": [{"calls": [["build_arrangement_from_loop", {"genre": "pop"}]]}]}
JSON
assistant_begin "$WORK/script.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true 'primaryAIProvider="claude"'

SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Loop"
SESSION="$SESSIONS/Loop.dravoedit"
loop_track() { # ID NAME PITCH
  cat <<XML
  <TRACK id="$1" name="$2" tags="midi">
    <PLUGIN type="volume" id="$(($1 + 20))"/>
    <PLUGIN type="level" id="$(($1 + 40))"/>
    <MIDICLIP id="$(($1 + 1))" name="$2 Loop" start="0" length="8">
      <SEQUENCE>
        <NOTE p="$3" b="0" l="1" v="100" c="0"/>
        <NOTE p="$3" b="8" l="1" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
XML
}
{
  printf '<EDIT projectID="1/1">\n  <TEMPOSEQUENCE>\n    <TEMPO startBeat="0" bpm="120" curve="0"/>\n'
  printf '    <TIMESIG numerator="4" denominator="4" startBeat="0"/>\n  </TEMPOSEQUENCE>\n'
  loop_track 1001 Drums 36
  loop_track 1003 Bass 40
  loop_track 1005 Vocals 64
  loop_track 1007 Keys 60
  printf '</EDIT>\n'
} >"$SESSION"

state() { probe_value uitest.sessionState "json.dumps(d['$1'])"; }
state_is() { [ "$(state "$1" 2>/dev/null)" = "$2" ]; }
clips_are() { [ "$(clip_count 2>/dev/null)" = "$1" ]; }
disabled_are() { [ "$(probe_value uitest.clipProbe 'sum(1 for c in d["clips"] if c["isDisabled"])' 2>/dev/null)" = "$1" ]; }
# The clip views drawn switched off, as their accessibility value says.
drawn_off() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
count = 0
def walk(n):
    global count
    if n.get("id", "").startswith("clip.") and n.get("value", "").endswith(",disabled"):
        count += 1
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    walk(w)
print(count)'
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1007\"'"
wait_for "the four loop clips" clips_are 4
disabled_are 0 || fail "the fixture has clips switched off"
state_is sectionMarkers '[]' || fail "the fixture has markers: $(state sectionMarkers)"
assistant_open
sleep 1
shot loop

send_request "build a pop song from this loop"
wait_for "the reply" showing assistant.message.1
wait_for "the panel idle" hidden assistant.status
# The pop structure's ten sections in the marker row, the loop in the nine
# after the first on every track, and the clips switched off for contrast.
SECTIONS='["intro", "verse", "pre-chorus", "chorus", "verse", "pre-chorus", "chorus", "bridge", "chorus", "outro"]'
wait_for "the sections in the marker row" state_is sectionMarkers "$SECTIONS"
showing editor.sectionMarkers || fail "no marker row"
wait_for "the loop in every section" clips_are 60
wait_for "the clips switched off for contrast" disabled_are 9
reply_says() { text_of assistant.message.1.text 2>/dev/null | grep -q "Built pop arrangement: 10 sections"; }
wait_for "the reply's words" reply_says
# Escape leaves the composer; zoomed out, every switched-off clip is drawn so.
focus
xdotool key Escape
sleep 0.3
zoom() { probe_value uitest.clipProbe 'round(d["zoomLevel"], 4)'; }
ZOOM_BEFORE=$(zoom)
for _ in $(seq 1 12); do
  xdotool key minus
  sleep 0.2
done
sleep 1
[ "$(zoom)" != "$ZOOM_BEFORE" ] || fail "- did not reach the arrangement after Escape left the composer (zoom $(zoom))"
# The assistant pane put away, so the lanes show as much of the song as they can.
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
wait_for "the assistant pane put away" hidden session.assistantPane
sleep 1
[ "$(drawn_off)" = 9 ] || fail "$(drawn_off) clip views are drawn switched off, not 9"
shot built

# One Ctrl+Z takes the whole song back: the loop alone, no markers.
xdotool key ctrl+z
wait_for "the loop alone again" clips_are 4
wait_for "the markers gone" state_is sectionMarkers '[]'
disabled_are 0 || fail "clips stay switched off after the undo"
shot undone

echo "arrangement_loop: the assistant built a pop song from the loop (ten sections, nine switched-off clips drawn so) and one undo took it back"
