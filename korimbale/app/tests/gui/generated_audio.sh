#!/usr/bin/env bash
# Generated audio from the composer, on the X display: a text-to-audio key in
# the keyring and its host (a fake server on 127.0.0.1 answering every
# request with a WAV the script makes) set in Settings, no one signed in. A
# request to make a part, typed with nothing selected, comes back as a clip
# on a new audio track and as the generated-audio player in the reply; the
# clip's context menu opens its properties, whose Regenerate replaces the
# clip with a new take at the same place, the picker naming the provider
# of the take as it does. The saved session plays the take
# from its Audio folder, and its sidecar holds the take's generation record.
# Screenshots in the build folder.
#   generated_audio.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin generated_audio generated-audio "$@"

command -v secret-tool >/dev/null || fail "secret-tool (libsecret-tools) is not installed"
command -v sox >/dev/null || fail "sox is not installed"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus for the keyring (run through scripts/test)"
unset OPENAI_API_KEY CLAUDE_API_KEY GEMINI_API_KEY STABILITY_API_KEY
KEYS_SERVICE="com.korimbale.provider-keys.${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}"
forget_key() { secret-tool clear xdg:schema com.korimbale.Secret service "$KEYS_SERVICE" account stability_api_key 2>/dev/null || true; }
forget_key

# Six seconds of a tone: what the provider answers every time.
# Swelling in and dying away, so the player's waveform has a shape to show.
sox -n -r 44100 -c 2 -b 16 "$WORK/take.wav" synth 6 sine 220 gain -12 fade t 1 6 4
printf '{"audio": "%s"}\n' "$WORK/take.wav" >"$WORK/script.json"
python3 "$(dirname "$0")/fake_assistant_backend.py" "$WORK/port" "$WORK/requests.log" "$WORK/script.json" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
finish() {
  forget_key
  kill "$SERVER_PID" 2>/dev/null || true
  gui_cleanup
}
trap finish EXIT
wait_for "the fake provider" test -s "$WORK/port"
HOST="http://127.0.0.1:$(cat "$WORK/port")"
printf '%s' "sk-stability-test-0123456789" |
  secret-tool store --label="Korimbale Stability AI key" xdg:schema com.korimbale.Secret service "$KEYS_SERVICE" account stability_api_key ||
  fail "the keyring did not take the key"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true "stability_api_host=\"$HOST\""

generations() { [ -f "$WORK/requests.log" ] && grep -c '"audio"' "$WORK/requests.log" || echo 0; }
click_on() {
  # shellcheck disable=SC2046
  click_at $(where "$1")
}

# One MIDI track, so the request has no audio track to land on.
SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Beat"
SESSION="$SESSIONS/Beat.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
</EDIT>
XML

open_session "$SESSION" 1400 800
wait_for "the track header" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
showing session.assistantPane || press session.toolbar.rightSidebarToggle
wait_for "the assistant pane" showing session.assistantPane
wait_for "the composer" showing assistant.composer.field

# The request, with nothing selected.
click_on assistant.composer.field
focus
xdotool type --delay 30 "create a drum beat"
becomes "create a drum beat" "the typed request" text_of assistant.composer.field
xdotool key Return
wait_for "the request at the provider" sh -c "[ \"\$(grep -c '\"audio\"' '$WORK/requests.log' 2>/dev/null)\" -ge 1 ]"
grep -q '"bearer": "Bearer sk-stability-test-0123456789"' "$WORK/requests.log" || fail "the provider was not sent the key: $(cat "$WORK/requests.log")"
wait_for "the reply" showing assistant.message.1
wait_for "the generated-audio player" showing assistant.message.1.audio
REPLY=$(text_of assistant.message.1.text 2>/dev/null || true)
case "$REPLY" in "Added generated audio to a new audio track"*) ;; *) fail "the reply reads: $REPLY" ;; esac
becomes 1 "the new clip" clip_count
NEW_TRACK=$(probe_value uitest.clipProbe 'd["clips"][0]["trackId"]')
[ "$NEW_TRACK" = 1 ] || fail "the clip is on lane $NEW_TRACK, not a new second lane"
FIRST=$(probe_value uitest.clipProbe 'd["clips"][0]["id"]')
START=$(probe_value uitest.clipProbe 'round(d["clips"][0]["startTime"], 3)')
wait_for "the player's waveform" showing assistant.message.1.audio.waveform
# Drawn from the file's peaks as the engine read them, not the placeholder.
wait_for "the waveform's peaks" has_value assistant.message.1.audio loaded
sleep 1
shot placed

# The clip's context menu: its properties, whose Regenerate makes a new take.
read -r CX CY CW CH <<<"$(bounds_of "clip.$FIRST")"
menu_item_opens $((CX + CW / 3)) $((CY + CH * 3 / 4)) 9 "the clip's properties" showing clipProperties
wait_for "its Regenerate" sh -c "'$PROBE' '$APP_PID' find clipProperties.regenerate | python3 -c 'import json,sys; sys.exit(0 if json.load(sys.stdin).get(\"enabled\", True) else 1)'"
shot properties
BEFORE=$(generations)
press clipProperties.regenerate
wait_for "the new take at the provider" sh -c "[ \"\$(grep -c '\"audio\"' '$WORK/requests.log')\" -gt $BEFORE ]"
# The take replaces the clip: one clip, another id, at the same start.
replaced() {
  probe_value uitest.clipProbe "len(d['clips']) == 1 and d['clips'][0]['id'] != '$FIRST' and abs(d['clips'][0]['startTime'] - $START) < 0.01"
}
becomes True "the regenerated clip in place of the first" replaced
# The sheet may close itself once the take is in: closed here only while it still shows.
close_sheet() {
  hidden clipProperties 2>/dev/null && return 0
  "$PROBE" "$APP_PID" press clipProperties.close >/dev/null 2>&1 || true
  hidden clipProperties 2>/dev/null
}
wait_for "the sheet closed" close_sheet
# The picker names the provider the take came from as that provider does.
becomes "Stability AI" "the picker after the regenerate" field assistant.composer.provider text
sleep 1
shot regenerated
TAKE=$(probe_value uitest.clipProbe 'd["clips"][0]["id"]')

# Saved: the session plays the take from its Audio folder, and the sidecar
# holds the take's record.
saved_ok() {
  python3 - "$SESSION" "$SESSIONS/Beat/Audio" <<'PY'
import json, os, sys, xml.etree.ElementTree as ET
session, audio = sys.argv[1], sys.argv[2]
root = ET.parse(session).getroot()
sources = [c.get("source", "") for c in root.iter("AUDIOCLIP")]
if len(sources) != 1:
    sys.exit(1)
sidecar = json.load(open(session + ".metadata.json"))
records = sidecar.get("generatedClipMetadata") or {}
names = [os.path.basename(s) for s in sources]
ok = any(n in records for n in names) and os.path.isdir(audio) and any(os.path.exists(os.path.join(audio, n)) for n in names)
ok = ok and all(r.get("generationProvider", "").lower() == "stability ai" and r.get("originalPrompt") == "create a drum beat" for r in records.values() if r.get("audioFileName") in names)
sys.exit(0 if ok else 1)
PY
}
focus
xdotool key ctrl+s
for _ in 1 2 3; do
  for _ in $(seq 1 100); do saved_ok 2>/dev/null && break 2; sleep 0.1; done
  # A busy display can lose the key before the window has the keyboard.
  focus
  xdotool key ctrl+s
done
saved_ok 2>"$WORK/saved.err" || fail "the saved session or its sidecar does not hold the take: $(cat "$WORK/saved.err"; cat "$SESSION.metadata.json" 2>/dev/null)"

echo "generated_audio: the request made a clip on a new track with its player, the context menu's properties regenerated it in place ($FIRST -> $TAKE), and the saved session and its sidecar hold the take"
