#!/usr/bin/env bash
# Generated MIDI from the assistant, on the X display: a fixture session with
# one MIDI track, a user signed in (kept in the test keyring), the backend's
# agent on a fake server on 127.0.0.1 answering a request with a bass line as
# a MIDI payload. The reply shows its MIDI card (the notes drawn, their
# summary, a drag file "midi_....json"), the notes become a clip on the track
# selected for the request, at the selection's start, and the card's file dropped on the lane at 5 s makes a
# second clip there with the same notes, as a drag of the card onto the lane
# does (xdotool drives no file drags: the probe hands the drop over).
# Screenshots in the build folder.
#   assistant_midi.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin assistant_midi assistant-midi "$@"
source "$(dirname "$0")/assistant_common.sh"

NOTES='{"notes": [{"pitch": 40, "startTime": 0, "duration": 0.5, "velocity": 100}, {"pitch": 43, "startTime": 1, "duration": 0.5, "velocity": 90}, {"pitch": 45, "startTime": 2, "duration": 0.5, "velocity": 100}, {"pitch": 47, "startTime": 3, "duration": 0.5, "velocity": 80}], "clipLength": 4}'
python3 - "$WORK/script.json" "$NOTES" <<'PY'
import json, sys
reply = "Here is a walking bass line.\nACTION: midi_operation|create_midi|1|a walking bass\nMIDI_NOTES:\n" + sys.argv[2]
json.dump({"agent": [{"output": reply}]}, open(sys.argv[1], "w"))
PY
assistant_begin "$WORK/script.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true

SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Bass"
SESSION="$SESSIONS/Bass.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Bass" tags="midi">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
</EDIT>
XML

# The notes' track gets the instrument.
install_dravo


"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the track header" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
assistant_open
lane_shows 0 "[]" || fail "the fixture's lane holds clips: $(lane_clips 0)"

# A time range dragged on the empty lane, from 1 s to 5 s: the track and the
# time the notes go to (the notes are kept to its length).
PPS=$(probe_value uitest.clipProbe 'd["pixelsPerSecond"]')
OFFSET=$(probe_value uitest.clipProbe 'd["horizontalOffset"]')
read -r LX LY LW LH <<<"$(bounds_of track-1001)"
at_second() { python3 -c "print(int($LX + $1 * $PPS - $OFFSET))"; }
xdotool mousemove "$(at_second 1.0)" $((LY + LH / 2)) mousedown 1
for s in 2.0 3.0 4.0 5.0; do
  xdotool mousemove "$(at_second $s)" $((LY + LH / 2))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3

send_request "write a walking bass line"
wait_for "the reply" showing assistant.message.1
wait_for "the panel idle" hidden assistant.status
wait_for "the MIDI card" showing assistant.message.1.midi
# Its drag file: the notes of the reply, under the name the drops read.
CARD_FILE=$(value assistant.message.1.midi)
[ -f "$CARD_FILE" ] || fail "the card's drag file \"$CARD_FILE\" does not exist"
case "$(basename "$CARD_FILE")" in midi_*.json) ;; *) fail "the card's drag file is named $(basename "$CARD_FILE")" ;; esac
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if [n["pitch"] for n in d["notes"]] == [40, 43, 45, 47] else 1)' "$CARD_FILE" ||
  fail "the card's drag file holds $(cat "$CARD_FILE")"
# The reply's notes on the track it names: one clip of the payload's length.
becomes "[(1.0, 4.0)]" "the reply's clip at the selection" lane_clips 0
REPLY=$(text_of assistant.message.1.text)
case "$REPLY" in *MIDI_NOTES*|*ACTION:*) fail "the reply shows its payload: $REPLY" ;; *"couldn't"*) fail "the reply tells of a failure: $REPLY" ;; esac
sleep 1
shot card

# The card's file dropped on the lane at 5 s, right after the first: a second
# clip there, of the same length.
"$PROBE" "$APP_PID" drop "$(at_second 5.0)" $((LY + LH / 2)) "$CARD_FILE" >/dev/null ||
  fail "the lane did not take the card's file"
becomes "[(1.0, 4.0), (5.0, 4.0)]" "the dropped card's clip at 5 s" lane_clips 0
sleep 1
shot dropped

echo "assistant_midi: the reply's MIDI showed as a card and a clip, and its card's file dropped on the lane made a clip at the drop"
