#!/usr/bin/env bash
# One request of the assistant is one step of the session's history, on the
# X display: a fixture session with a Drums and a Keys track, a user signed
# in (kept in the test keyring), the backend's agent on a fake server on
# 127.0.0.1 answering a request with two tool calls, the drums 3 dB louder
# and the keys muted. Both show in the header rows and in the saved session;
# one Ctrl+Z takes both back (the header rows and the session saved again),
# and one Ctrl+Shift+Z brings both back. Screenshots in the build folder.
#   assistant_undo.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin assistant_undo assistant-undo "$@"
source "$(dirname "$0")/assistant_common.sh"

cat >"$WORK/script.json" <<'JSON'
{"agent": [
  {"match": "mute the keys",
   "calls": [["mixing_operation", {"operation": "adjust_volume", "trackIdentifier": "Drums", "adjustmentType": "increase", "adjustmentValue": 3}],
             ["mixing_operation", {"operation": "mute_track", "trackIdentifier": "Keys"}]],
   "output": "The drums are 3 dB louder and the keys are muted."}]}
JSON
assistant_begin "$WORK/script.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true

drums_and_keys_session
# What the saved session holds for a track: its level in dB by the engine's
# fader law ("0.0" when its fader was never moved) and whether it is muted,
# as "3.0 muted".
saved() {
  python3 - "$SESSION" "$1" <<'PY'
import math, sys, xml.etree.ElementTree as ET
track = [t for t in ET.parse(sys.argv[1]).getroot().iter("TRACK") if t.get("id") == sys.argv[2]][0]
volume = [p for p in track.iter("PLUGIN") if p.get("type") == "volume"][0]
position = volume.get("volume")
db = "0.0" if position is None else ("%.1f" % (20 * math.log(min(float(position), 1.0)) + 6) if float(position) > 0 else "-100.0")
print(db, "muted" if track.get("mute") in ("1", "true") else "unmuted")
PY
}
saved_is() { [ "$(saved "$1" 2>/dev/null)" = "$2" ]; }
# Ctrl+S from the arrangement, and the file written after it.
save() {
  local before
  before=$(stat -c %Y "$SESSION")
  sleep 1.1
  key ctrl+s
  wait_for "the save ($1)" sh -c "[ \$(stat -c %Y '$SESSION') != $before ]"
  sleep 0.5
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
assistant_open
wait_for "the drums' readout at 0.0 dB" readout_is 1001 0.0
has_value track.muteButton.1003 unmuted || fail "the fixture's keys are $(value track.muteButton.1003)"

send_request "turn up the drums by 3 dB and mute the keys"
wait_for "the reply" showing assistant.message.1
wait_for "the panel idle" hidden assistant.status
wait_for "the drums' readout at 3.0 dB" readout_is 1001 3.0
wait_for "the keys muted" has_value track.muteButton.1003 muted
has_value track.muteButton.1001 unmuted || fail "the drums are $(value track.muteButton.1001)"
readout_is 1003 0.0 || fail "the keys' readout is $(readout 1003)"
sleep 1
shot request
# Escape leaves the composer: the keys that follow reach the arrangement.
focus
xdotool key Escape
sleep 0.3
save "after the request"
saved_is 1001 "3.0 unmuted" || fail "the saved drums are $(saved 1001)"
saved_is 1003 "0.0 muted" || fail "the saved keys are $(saved 1003)"

# One Ctrl+Z: both changes of the request go back together.
key ctrl+z
wait_for "the drums' readout back at 0.0 dB" readout_is 1001 0.0
wait_for "the keys unmuted" has_value track.muteButton.1003 unmuted
sleep 1
shot undone
save "after the undo"
saved_is 1001 "0.0 unmuted" || fail "after the undo the saved drums are $(saved 1001)"
saved_is 1003 "0.0 unmuted" || fail "after the undo the saved keys are $(saved 1003)"

# One Ctrl+Shift+Z: both come back together.
key ctrl+shift+z
wait_for "the drums' readout at 3.0 dB again" readout_is 1001 3.0
wait_for "the keys muted again" has_value track.muteButton.1003 muted
sleep 1
shot redone
save "after the redo"
saved_is 1001 "3.0 unmuted" || fail "after the redo the saved drums are $(saved 1001)"
saved_is 1003 "0.0 muted" || fail "after the redo the saved keys are $(saved 1003)"

echo "assistant_undo: a request's two changes were one step: one Ctrl+Z took both back, one Ctrl+Shift+Z brought both back, in the headers and the saved session"
