#!/usr/bin/env bash
# Records audio on the X display through the JACK server of the test run.
# A session with one audio track ("Vocal") that takes the first stereo
# input; a metronome client of JACK's own tools plays into the program's
# capture ports as the singer would. The arm button arms the track in the
# engine; record shows the placeholder clip on the lane with a waveform that
# grows from the take's own peaks; stop leaves the take as a clip on the
# lane and its file in the session's Recordings folder. Screenshots in the
# build folder.
#   recording.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin recording recording "$@"
GUI_WAIT_TRIES=200
command -v jack_metro >/dev/null || fail "jack_metro is missing (jackd2's tools)"
jack_lsp >/dev/null 2>&1 || fail "no JACK server to record from"

METRO_PID=""
stop_metro() {
  [ -n "$METRO_PID" ] && kill "$METRO_PID" 2>/dev/null || true
  [ -n "$METRO_PID" ] && wait "$METRO_PID" 2>/dev/null || true
  gui_cleanup
}
trap stop_metro EXIT

SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Take.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Vocal">
    <PLUGIN type="volume" id="1005" volume="0.37" pan="0"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <INPUTDEVICES>
    <INPUTDEVICE deviceID="wavein_1_2">
      <TARGET id="1001" index="0" armed="0"/>
    </INPUTDEVICE>
  </INPUTDEVICES>
</EDIT>
XML

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
xdotool windowfocus "$WINDOW" 2>/dev/null || true
wait_for "the lane" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.'"
VOCAL=$("$PROBE" "$APP_PID" tree | sed -n 's/.*"id": "track.sidebar.\([0-9]*\)".*/\1/p' | head -n 1)
[ -n "$VOCAL" ] || fail "no track header"
LANE=0

# The singer: a click track into both capture ports of the program's client.
client_inputs() { jack_lsp -p 2>/dev/null | awk '/^[^ \t]/ { port = $0 } /properties: input/ && port !~ /^system:/ { print port }'; }
wait_for "the program's capture ports" sh -c "[ -n \"\$(jack_lsp -p 2>/dev/null | awk '/^[^ \\t]/ { port = \$0 } /properties: input/ && port !~ /^system:/ { print port }')\" ]"
jack_metro --name recmetro --bpm 300 --frequency 880 --amplitude 0.8 --duration 60 >/dev/null 2>&1 &
METRO_PID=$!
wait_for "the metronome's port" sh -c "jack_lsp 2>/dev/null | grep -q '^recmetro:'"
METRO_PORT=$(jack_lsp | grep '^recmetro:' | head -n 1)
for port in $(client_inputs | head -n 2); do
  jack_connect "$METRO_PORT" "$port" || fail "could not connect $METRO_PORT to $port"
done
shot session

# Arm, then record: the placeholder on the lane, a waveform that grows.
press "track.armButton.$VOCAL"
wait_for "the track armed" has_value "track.armButton.$VOCAL" armed
press transport.recordButton
wait_for "the recording" has_value transport.recordButton recording
# The lane's clips by name and length, as the clip probe reports them.
lane_clip() { probe_value uitest.clipProbe "[(c['name'], round(c['duration'], 1)) for c in d['clips'] if c['trackId'] == $LANE]"; }
placeholder_grows() { probe_value uitest.clipProbe "sys.exit(0 if any(c['name'] == 'Recording' and c['duration'] > $1 for c in d['clips'] if c['trackId'] == $LANE) else 1)"; }
wait_for "the placeholder clip on the lane" placeholder_grows 0
peaks() { value recording.waveformSampleCount; }
has_peaks() { [ "$(peaks 2>/dev/null || echo 0)" -gt 0 ]; }
wait_for "the first peaks of the take" has_peaks
first=$(peaks)
# The server plays in its own time (slower on a busy machine): what has been
# recorded, not how long the test waited, says how far the take has come.
grown() { [ "$(peaks 2>/dev/null || echo 0)" -gt "$first" ]; }
wait_quietly grown || fail "the waveform did not grow ($first, then $(peaks) peaks)"
wait_quietly placeholder_grows 1.0 || fail "the placeholder did not grow with the take: $(lane_clip)"
shot growing
sleep 1
shot growing-later

# Stop: the take is a clip on the lane, its file in the session's Recordings.
press transport.stopButton
wait_for "the recording's end" has_value transport.recordButton notRecording
take_on_lane() { probe_value uitest.clipProbe "sys.exit(0 if len([c for c in d['clips'] if c['trackId'] == $LANE]) == 1 and all(c['name'] != 'Recording' and c['duration'] > 1.0 for c in d['clips'] if c['trackId'] == $LANE) else 1)"; }
wait_for "the take on the lane" take_on_lane
take=$(ls "$SESSIONS/Take/Recordings/"*.wav 2>/dev/null | head -n 1)
[ -n "$take" ] || fail "no take in $SESSIONS/Take/Recordings"
python3 - "$take" <<'PY' || fail "the take holds no click"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"data")
samples = struct.unpack("<%df" % ((len(data) - at - 8) // 4), data[at + 8:at + 8 + ((len(data) - at - 8) // 4) * 4])
sys.exit(0 if max(abs(s) for s in samples) > 0.3 else 1)
PY
sleep 0.5
shot stopped
echo "recording: arm, record with a growing waveform, and the take as a clip worked"
