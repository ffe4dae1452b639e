#!/usr/bin/env bash
# The settings window as a person uses it, on the X display: opened from the
# menu (1000 x 700, on Audio) and by the transport's settings button (the
# "openSettingsSection" notification, on Account); every tab visited and
# photographed; the audio device's lists as the engine reports them, a
# buffer size chosen and read back from the engine on the next opening; a
# MIDI input switched where one exists; the Key Commands cards with this
# program's keys. A signed-in user at the staff domain sees Developer, whose
# model choice is stored; another user does not. The onboarding reset there
# shows the sheet at the next start, each page photographed.
#   settings_window.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/account_common.sh"
gui_begin settings_window settings-window "$@"

# The backend's model list, for a signed-in user only.
account_server_begin "the fake backend" <<'PY'
import json, sys, os
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        ok = self.path == "/korimbale/models" and self.headers.get("Authorization") == "Bearer STAFF-TOKEN"
        data = json.dumps({"models": [{"ID": "openai/gpt-5.1", "name": ""}, {"ID": "googleai/gemini-2.0-flash"}]} if ok else {"error": "no"}).encode()
        self.send_response(200 if ok else 401)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
PY
printf '{"APIBaseURL": "%s", "StaffEmailDomain": "korimbale.test"}\n' "$BASE" >"$XDG_CONFIG_HOME/Korimbale/properties.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true
start_program() {
  "$PROGRAM" --uitesting "$@" >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
  WINDOW=$(visible_window '^Korimbale$')
}
stop_program() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}
open_settings() {
  key_until_shows Settings ctrl+comma
  SETTINGS=$(visible_window '^Settings$')
}
close_settings() {
  xdotool windowfocus "$SETTINGS" 2>/dev/null || true
  sleep 0.2
  xdotool key Escape
  wait_for "the settings window closed" sh -c "! xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"
}
listed() { showing "settings.section.$1" 2>/dev/null; }
selected() { has_value "settings.section.$1" selected; }

keyring_user "dev@KORIMBALE.test" "Dev Person"
SESSION="$HOME/Music/Korimbale/Sessions/Settings.dravoedit"
echo '<EDIT/>' >"$SESSION"
mkdir -p "$HOME/Music/Korimbale/Sessions/Settings/Audio"
start_program "$SESSION"
wait_for "the session window" showing session.window

# From the menu: the 1000 x 700 panel, on Audio.
open_settings
eval "$(xdotool getwindowgeometry --shell "$SETTINGS")"
[ "$WIDTH" = 1000 ] && [ "$HEIGHT" = 700 ] || fail "the settings window is $WIDTH x $HEIGHT"
wait_for "the Audio tab" showing settings.audio
selected Audio || fail "Audio is not the selected section"
for section in Account Audio MIDI "Key Commands" Developer; do
  listed "$section" || fail "the section list has no $section for a staff user"
done
wait_for "the engine's output devices" sh -c "[ \"\$('$PROBE' '$APP_PID' find settings.audio.outputDevice | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"value\"])')\" != 'No Device' ]"
shot audio
BUFFER=$(value settings.audio.bufferSize)
echo "settings_window: the device runs at $BUFFER"
# Another buffer size from the menu, where the device offers one.
# shellcheck disable=SC2046
click_at $(where settings.audio.bufferSize)
sleep 0.4
shot buffer-menu
xdotool key Down Return
sleep 0.5
CHOSEN=$(value settings.audio.bufferSize)
close_settings
open_settings
wait_for "the Audio tab again" showing settings.audio
[ "$(value settings.audio.bufferSize)" = "$CHOSEN" ] || fail "the engine holds $(value settings.audio.bufferSize), the tab showed $CHOSEN"
[ "$CHOSEN" != "$BUFFER" ] || echo "settings_window: NOTE this device offers one buffer size ($BUFFER); the choice stayed"

press settings.section.MIDI
wait_for "the MIDI tab" showing settings.midi
if showing settings.midi.device.0 2>/dev/null; then
  before=$(field settings.midi.device.0 toggled)
  press settings.midi.device.0
  wait_for "the MIDI input switched" sh -c "[ \"\$('$PROBE' '$APP_PID' find settings.midi.device.0 | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"toggled\"])')\" != '$before' ]"
else
  showing settings.midi.empty || fail "neither MIDI inputs nor the empty notice"
  echo "settings_window: NOTE no MIDI input here; nothing to switch"
fi
shot midi

press "settings.section.Key Commands"
wait_for "the Key Commands tab" showing settings.keys.commands
[ "$(text_of settings.keyCommands.0.0.keys)" = "Ctrl+O" ] || fail "the first key reads \"$(text_of settings.keyCommands.0.0.keys)\""
[ "$(text_of settings.keyCommands.1.2.keys)" = "Ctrl+Alt+A" ] || fail "New Aux Track's key reads \"$(text_of settings.keyCommands.1.2.keys)\""
shot key-commands

press settings.section.Account
wait_for "the signed-in card" showing settings.account.profile
[ "$(text_of settings.account.initials)" = "DP" ] || fail "the initials read \"$(text_of settings.account.initials)\""
shot account

press settings.section.Developer
wait_for "the Developer tab" showing settings.developer
# The list is asked for as the tab shows; Refresh is off until it answers.
wait_for "the model list's answer" sh -c "[ \"\$('$PROBE' '$APP_PID' find settings.developer.refreshModels | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"enabled\"])')\" = True ]"
if showing settings.developer.modelError 2>/dev/null; then
  fail "the model list failed: $(text_of settings.developer.modelError)"
fi
# The stored default ("gpt-5.1") is not among the backend's ids: nothing chosen.
[ "$(value settings.developer.model)" = "" ] || fail "the picker shows \"$(value settings.developer.model)\" for an id the list does not hold"
shot developer
# shellcheck disable=SC2046
click_at $(where settings.developer.model)
sleep 0.4
shot developer-models
# The second item of the open list, just below the menu (the list's own
# window takes no keys from here).
read -r mx my mw mh < <(bounds_of settings.developer.model)
point_at $((mx + 40)) $((my + mh + 35))
xdotool click 1
# Stored as its JSON text, quotes escaped in the XML.
stored_model() { [ "$(gui_setting agent_model_id)" = '&quot;googleai/gemini-2.0-flash&quot;' ]; }
for _ in $(seq 1 50); do stored_model && break; sleep 0.1; done
stored_model || fail "the model stored is \"$(gui_setting agent_model_id)\""
[ "$(value settings.developer.model)" = "Gemini 2.0 Flash" ] || fail "the picker shows \"$(value settings.developer.model)\" after the choice"
press settings.developer.resetOnboarding
wait_for "the onboarding reset" sh -c "grep -q 'has_completed_onboarding\" val=\"0\\|has_completed_onboarding\" val=\"false' '$XDG_CONFIG_HOME/Korimbale/settings.xml'"
close_settings

# The transport's settings button asks for the window by notification: Account.
press transport.settingsButton
wait_for "the settings window by notification" sh -c "xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"
SETTINGS=$(visible_window '^Settings$')
wait_for "the Account section" selected Account
close_settings
stop_program

# Another user: no Developer section. The onboarding shows, reset above.
keyring_clear
keyring_user "ada@example.org" "Ada"
start_program
wait_for "the onboarding after its reset" showing onboarding.sheet
for page in 1 2 3; do
  wait_for "onboarding page $page" showing "onboarding.page$page"
  sleep 0.4
  shot "onboarding-page$page"
  [ "$page" = 3 ] || press onboarding.next
done
press onboarding.letsGo
wait_for "the onboarding closed" hidden onboarding.sheet
open_settings
wait_for "the Audio tab" showing settings.audio
listed Developer && fail "Developer is listed for a user outside the staff domain"
listed Account || fail "no Account section"
shot not-staff
echo "settings_window: every tab, the buffer size read back, the staff rule, the stored model and the onboarding reset worked"
