#!/usr/bin/env bash
# One state for a track wherever it shows, on the X display: a fixture
# session of a Drums track playing a -12 dBFS tone and a Keys track. On the
# mixer page the Keys are soloed, the Drums muted and their fader dragged
# down; back in the arrangement the header rows show the same solo, mute and
# level, and the engine holds them. Unmuted and playing, the Drums' header
# meter and their strip in the docked mixer stand on one level, the -12 of
# the strip's scale. Then the assistant (its backend and agent on a fake
# server on 127.0.0.1, a user signed in) solos the Drums and sets the Keys
# to -6 dB: the headers and the docked mixer's strips show both.
# Screenshots in the build folder.
#   mixer_headers.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin mixer_headers mixer-headers "$@"
source "$(dirname "$0")/assistant_common.sh"
GUI_WAIT_TRIES=300

# The meters' values ("left right", bar heights 0..1).
meter_level() { shown_value "$1" | cut -d' ' -f1; }
shown_value_is() { [ "$(shown_value "$1" 2>/dev/null)" = "$2" ]; }
# The level in dB a bar of that height stands for (the fader law).
db_of() { python3 -c "import math,sys; h=float(sys.argv[1]); print('%.2f' % (20 * math.log(h) + 6 if h > 0 else -100))" "$1"; }
near() { python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) <= float(sys.argv[3]) else 1)" "$1" "$2" "$3"; }
meters_agree() {
  local header strip
  header=$(meter_level track.meter.1001 2>/dev/null) && strip=$(meter_level mixer.meter.1001 2>/dev/null) || return 1
  near "$(db_of "$header")" -12 0.5 && near "$(db_of "$strip")" -12 0.5
}

cat >"$WORK/script.json" <<'JSON'
{"agent": [
  {"match": "solo the drums",
   "calls": [["mixing_operation", {"operation": "solo_track", "trackIdentifier": "Drums"}],
             ["mixing_operation", {"operation": "set_volume", "trackIdentifier": "Keys", "volumeValue": -6}]],
   "output": "Soloed the drums and set the keys to -6 dB."}],
 "sessions": [], "messages": []}
JSON
assistant_begin "$WORK/script.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true

SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Mix/Audio"
SESSION="$SESSIONS/Mix.dravoedit"
echo '{}' >"$SESSIONS/Mix.dravoedit.metadata.json"
# Twenty seconds of a 440 Hz tone at -12 dBFS, stereo.
python3 - "$SESSIONS/Mix/Audio/tone.wav" <<'PY'
import math, struct, sys, wave
rate, seconds, peak = 48000, 20, 10 ** (-12 / 20)
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    frames = bytearray()
    for i in range(rate * seconds):
        s = int(round(peak * 32767 * math.sin(2 * math.pi * 440 * i / rate)))
        frames += struct.pack("<hh", s, s)
    w.writeframes(bytes(frames))
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
    <AUDIOCLIP id="1002" name="tone" source="$SESSIONS/Mix/Audio/tone.wav" start="0" length="20"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML

open_session "$SESSION" 1400 860
wait_for "the track headers" showing track.sidebar.1001

# The mixer page: solo the Keys, mute the Drums, their fader 60 points down.
press transport.mixViewButton
for id in mixer.channel.1001 mixer.channel.1003 mixer.fader.1001 mixer.volume.1001; do
  wait_for "$id on the page" showing "$id"
done
click_on mixer.soloButton.1003
wait_for "the engine's solo" strip_is 1003 soloed true
click_on mixer.muteButton.1001
wait_for "the engine's mute" strip_is 1001 muted true
read -r FX FY FW FH <<<"$(bounds_of mixer.fader.1001)"
TRAVEL=$((FH - 40))
KNOB_Y=$(python3 -c "print(round($FY + 20 + $TRAVEL * (1 - $(text_of mixer.volume.1001))))")
drag $((FX + 22)) "$KNOB_Y" $((FX + 22)) $((KNOB_Y + 60))
DRUMS_DB=$(text_of mixer.volumeDb.1001)
[ "$DRUMS_DB" != "0.0" ] || fail "the fader did not move"
sleep 1
shot mixer

# The arrangement's headers show what the mixer did, as the engine holds it.
press transport.editViewButton
wait_for "the arrangement" showing track.sidebar.1001
wait_for "the Keys' header soloed" has_value track.soloButton.1003 soloed
wait_for "the Drums' header muted" has_value track.muteButton.1001 muted
has_value track.soloButton.1001 unsoloed || fail "the Drums' header reads $(value track.soloButton.1001)"
wait_for "the Drums' header at $DRUMS_DB dB" readout_is 1001 "$DRUMS_DB"
readout_is 1003 0.0 || fail "the Keys' header reads $(readout 1003 | cut -d' ' -f1)"
POSITION=$(strip 1001 volume)
python3 -c "import math,sys; p=float(sys.argv[1]); sys.exit(0 if '%.1f' % (20 * math.log(p) + 6) == sys.argv[2] else 1)" "$POSITION" "$DRUMS_DB" ||
  fail "the engine holds $POSITION for the Drums, not $DRUMS_DB dB"
sleep 1
shot headers

# Unmuted, the fader back at 0 dB (Alt-click on the header's level) and the
# solo off: playing, the header's meter and the docked strip's stand on -12.
click_on track.muteButton.1001
wait_for "the Drums unmuted" strip_is 1001 muted false
click_on track.soloButton.1003
wait_for "the Keys unsoloed" strip_is 1003 soloed false
read -r IX IY IW IH <<<"$(bounds_of track.io.1001)"
# The header's volume row lies under its two menus, 44 points in.
alt_click $((IX + IW / 2)) $((IY + 6 + 44 + 10))
wait_for "the Drums' header back at 0.0 dB" readout_is 1001 0.0
showing session.dockedMixerPane || press session.mixerToggle
wait_for "the docked mixer" shows_somewhere mixer.meter.1001
press transport.playButton
wait_for "the two meters on -12 dB" meters_agree
sleep 0.5
shot meters
press transport.stopButton

# The assistant: its tool calls solo the Drums and set the Keys to -6 dB;
# the headers and the docked strips show both.
assistant_open
send_request "solo the drums and set the keys to -6 dB"
wait_for "the reply" showing assistant.message.1
wait_for "the Drums' header soloed" has_value track.soloButton.1001 soloed
wait_for "the Keys' header at -6.0 dB" readout_is 1003 -6.0
wait_for "the Drums' docked strip soloed" shown_value_is mixer.soloButton.1001 soloed
becomes "-6.0" "the Keys' strip readout" text_of mixer.volumeDb.1003
strip_is 1001 soloed true || fail "the engine holds the Drums unsoloed"
sleep 1
shot assistant
echo "mixer_headers: ok (mixer to headers at $DRUMS_DB dB, meters on -12, assistant)"
