#!/usr/bin/env bash
# The assistant of a person whose one key is Claude's (from the environment),
# in a build without an account service, on the X display in a private home:
# the panel's picker has chosen Claude by itself (no "OpenAI · no key"), and
# a bass line asked for over a time range of a MIDI track goes to the
# person's messages server (faked on 127.0.0.1). The reply's MIDI card is
# titled, and its drag file named, by the request, never by the constraints
# the request added. The clip's Regenerate then fails (the server refuses
# the key): the panel says so as a request's failure, the original clip
# stays, and the picker still reads "Claude". Screenshots of the picker, the
# card and the failure.
#   assistant_provider_key.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin assistant_provider_key assistant-provider-key "$@"

unset OPENAI_API_KEY GEMINI_API_KEY STABILITY_API_KEY ELEVENLABS_API_KEY
export CLAUDE_API_KEY="sk-ant-own-0123456789abcdef"

NOTES='{"notes": [{"pitch": 40, "startTime": 0, "duration": 0.5, "velocity": 100}, {"pitch": 43, "startTime": 1, "duration": 0.5, "velocity": 90}, {"pitch": 45, "startTime": 2, "duration": 0.5, "velocity": 100}, {"pitch": 47, "startTime": 3, "duration": 0.5, "velocity": 80}], "clipLength": 4}'
python3 - "$WORK/script.json" "$NOTES" <<'PY'
import json, sys
# The regenerate's request holds its length constraint: that one is refused.
json.dump({"replies": [{"match": "Create a MIDI clip exactly", "status": 401},
                       {"match": "bass line", "text": "Here is a walking bass line.\nMIDI_NOTES:\n" + sys.argv[2]}]}, open(sys.argv[1], "w"))
PY
python3 "$(dirname "$0")/fake_assistant_backend.py" "$WORK/port" "$WORK/requests.log" "$WORK/script.json" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
finish() {
  kill "$SERVER_PID" 2>/dev/null || true
  gui_cleanup
}
trap finish EXIT
wait_for "the person's messages server" test -s "$WORK/port"
BASE="http://127.0.0.1:$(cat "$WORK/port")"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true "claude_api_host=\"$BASE\""

requests() { [ -f "$WORK/requests.log" ] && wc -l <"$WORK/requests.log" || echo 0; }
click_on() {
  # shellcheck disable=SC2046
  click_at $(where "$1")
}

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
install_dravo

open_session "$SESSION" 1400 800
wait_for "the track header" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
showing session.assistantPane || press session.toolbar.rightSidebarToggle
wait_for "the assistant pane" showing session.assistantPane
wait_for "the composer" showing assistant.composer.field
hidden assistant.signInGate || fail "the sign-in gate shows in a build without an account service"

# The one provider with a key is the one chosen, nothing picked by hand.
becomes "Claude" "the picker on the provider with the key" field assistant.composer.provider text
sleep 0.5
shot picker

# A time range dragged on the lane from 1 s to 5 s: where the notes go.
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

REQUEST="write a walking bass line"
click_on assistant.composer.field
focus
xdotool type --delay 30 "$REQUEST"
becomes "$REQUEST" "the typed request" text_of assistant.composer.field
xdotool key Return
wait_for "the request at the person's server" sh -c "[ \"\$(wc -l <'$WORK/requests.log' 2>/dev/null || echo 0)\" -ge 1 ]"
grep -q "\"key\": \"$CLAUDE_API_KEY\"" "$WORK/requests.log" || fail "the server was not sent the key: $(cat "$WORK/requests.log")"
wait_for "the reply" showing assistant.message.1
wait_for "the panel idle" hidden assistant.status
wait_for "the MIDI card" showing assistant.message.1.midi
becomes "[(1.0, 4.0)]" "the reply's clip at the selection" lane_clips 0

# The card and its drag file speak of the request, not of its constraints.
CARD_FILE=$(value assistant.message.1.midi)
CARD_NAME=$(basename "$CARD_FILE")
case "$CARD_NAME" in *Constraints*|*MIDI_RANGE*|*STRICT*) fail "the drag file is named by the constraints: $CARD_NAME" ;; esac
case "$CARD_NAME" in midi_*_write_a_walking_bass_line_*.json) ;; *) fail "the drag file is named $CARD_NAME" ;; esac
TITLE=$(text_of assistant.message.1.midi)
[ "$TITLE" = "$REQUEST" ] || fail "the card is titled \"$TITLE\""
sleep 1
shot card

# Its Regenerate: the server refuses the key. The panel says so, the clip stays.
CLIP=$(probe_value uitest.clipProbe 'd["clips"][0]["id"]')
BEFORE=$(requests)
wait_for "the clip's Regenerate" showing "clip.regenerate.$CLIP"
click_on "clip.regenerate.$CLIP"
wait_for "the regenerate's request at the server" sh -c "[ \"\$(wc -l <'$WORK/requests.log')\" -gt $BEFORE ]"
wait_for "the failure in the panel" showing assistant.message.2
FAILURE=$(text_of assistant.message.2.text 2>/dev/null || true)
case "$FAILURE" in "Error: Failed to regenerate MIDI clip: "*) ;; *) fail "the panel reads: $FAILURE" ;; esac
[ "$(probe_value uitest.clipProbe 'd["clips"][0]["id"]')" = "$CLIP" ] || fail "the original clip is gone"
becomes "[(1.0, 4.0)]" "the original clip in its place" lane_clips 0
[ "$(field assistant.composer.provider text)" = "Claude" ] || fail "after the regenerate the picker reads \"$(field assistant.composer.provider text)\""
sleep 1
shot regenerate-failed

echo "assistant_provider_key: the one keyed provider was chosen and answered, the card and its file were named by the request, and a refused regenerate showed its error in the panel with the clip kept"
