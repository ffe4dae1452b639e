#!/usr/bin/env bash
# The assistant for a new user of a build without an account service, on
# the X display, in a private home and keyring: the first start's
# onboarding opens the demo beat; the panel has no sign-in gate, and a
# request sent with no key anywhere answers in the conversation which
# providers there are and where their keys go. A host of the person's own
# (a chat-completions server on 127.0.0.1, faked) and a key typed into
# Settings › Account › Provider Keys count at once: the next request goes
# there with that key, the server's reply turns the first track down to
# -6 dB with an ACTION line, the reply says what the engine holds, the
# track's header reads -6.0 and the saved session holds it. Screenshots of
# the first-use answer, the settings page and the exchange.
#   assistant_own_provider.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
GUI_FIRST_START=1 gui_begin assistant_own_provider assistant-own-provider "$@"

command -v secret-tool >/dev/null || fail "secret-tool (libsecret-tools) is not installed"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus for the keyring (run through scripts/test)"
unset OPENAI_API_KEY CLAUDE_API_KEY GEMINI_API_KEY
KEY="sk-own-server-0123456789abcdef"
KEYS_SERVICE="com.korimbale.provider-keys.${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}"
forget_keys() {
  local account
  for account in openai_api_key claude_api_key gemini_api_key; do
    secret-tool clear xdg:schema com.korimbale.Secret service "$KEYS_SERVICE" account "$account" 2>/dev/null || true
  done
}
forget_keys

cat >"$WORK/script.json" <<'JSON'
{"replies": [{"match": "drums", "text": "Turning the first track down to -6 dB.\nACTION: mixing_operation|set_volume|1|-6"}]}
JSON
python3 "$(dirname "$0")/fake_assistant_backend.py" "$WORK/port" "$WORK/requests.log" "$WORK/script.json" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
finish() {
  forget_keys
  kill "$SERVER_PID" 2>/dev/null || true
  gui_cleanup
}
trap finish EXIT
wait_for "the person's own server" test -s "$WORK/port"
OWN="http://127.0.0.1:$(cat "$WORK/port")"

requests() { [ -f "$WORK/requests.log" ] && wc -l <"$WORK/requests.log" || echo 0; }
click_on() {
  # shellcheck disable=SC2046
  click_at $(where "$1")
}
DEMO="$HOME/Music/Korimbale/Demo Sessions/Star Wars Beat.dravoedit"
# The level the saved session holds for a track, in dB (the engine's fader law).
saved_db() {
  python3 - "$DEMO" "$1" <<'PY'
import math, sys, xml.etree.ElementTree as ET
track = [t for t in ET.parse(sys.argv[1]).getroot().iter("TRACK") if t.get("id") == sys.argv[2]][0]
volume = [p for p in track.iter("PLUGIN") if p.get("type") == "volume"][0]
position = float(volume.get("volume", "1.0"))
print("%.1f" % (20 * math.log(min(position, 1.0)) + 6) if position > 0 else "-100.0")
PY
}
reply_text() { text_of "assistant.message.$1.text" 2>/dev/null || true; }
reply_shown() { [ -n "$(reply_text "$1")" ]; }
send_request() {
  click_on assistant.composer.field
  focus
  xdotool type --delay 30 "$1"
  becomes "$1" "the typed request" text_of assistant.composer.field
  xdotool key Return
}

# A new user: the onboarding's last page opens the demo beat.
"$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
wait_for "the onboarding sheet" showing onboarding.sheet
press onboarding.next
wait_for "onboarding page 2" showing onboarding.page2
press onboarding.next
wait_for "onboarding page 3" showing onboarding.page3
press onboarding.openDemoBeat
wait_for "the demo session" showing session.window
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
FIRST=$(python3 -c 'import sys, xml.etree.ElementTree as ET; print(next(ET.parse(sys.argv[1]).getroot().iter("TRACK")).get("id"))' "$DEMO")
wait_for "the first track's header" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.$FIRST\"'"

# No account service: no gate, the composer at once.
showing session.assistantPane || press session.toolbar.rightSidebarToggle
wait_for "the assistant pane" showing session.assistantPane
wait_for "the empty panel" has_value assistant.panel empty
hidden assistant.signInGate || fail "the sign-in gate shows in a build without an account service"
showing assistant.composer.field || fail "no composer in the panel"
[ "$(field assistant.composer.provider text)" = "OpenAI · no key" ] || fail "the picker reads \"$(field assistant.composer.provider text)\""

# Sending with no key anywhere answers at once, in the conversation.
send_request "turn the drums down to -6 dB"
wait_for "the first-use answer" reply_shown 1
sleep 2 # the answer's lines revealed
ANSWER=$(reply_text 1)
case "$ANSWER" in "Nothing was sent: no provider has a key yet."*Settings*Account*Provider\ Keys*OPENAI_API_KEY*127.0.0.1*) ;;
  *) fail "the first-use answer reads: $ANSWER" ;; esac
hidden assistant.status || fail "a status row stays after the answer"
[ "$(requests)" = 0 ] || fail "something was sent without a key"
shot first-use

# The person's own server and a key, typed into Settings › Account (the
# transport's settings button opens it there).
press transport.settingsButton
wait_for "the settings window" sh -c "xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"
SETTINGS=$(visible_window '^Settings$')
press settings.section.Account
wait_for "the Account tab" showing settings.account
showing settings.account.noAccountService || fail "the Account tab does not say there is no account service"
wait_for "OpenAI's host row" showing settings.hosts.openai_api_host.field
[ "$(text_of settings.hosts.openai_api_host.status)" = "The public host" ] || fail "the host row reads \"$(text_of settings.hosts.openai_api_host.status)\""
type_into() {
  xdotool windowfocus "$SETTINGS" 2>/dev/null || true
  # shellcheck disable=SC2046
  point_at $(where "$1")
  xdotool click 1
  sleep 0.3
  xdotool type --delay 20 "$2"
  sleep 0.2
  xdotool key Return
}
type_into settings.hosts.openai_api_host.field "$OWN"
becomes "Your server on this machine" "the saved host's row" text_of settings.hosts.openai_api_host.status
type_into settings.keys.openai_api_key.field "$KEY"
becomes "Kept in the keyring" "the saved key's row" text_of settings.keys.openai_api_key.status
[ -z "$(text_of settings.keys.openai_api_key.field)" ] || fail "the key field kept the key"
[ "$(secret-tool lookup xdg:schema com.korimbale.Secret service "$KEYS_SERVICE" account openai_api_key)" = "$KEY" ] ||
  fail "the keyring does not hold the key"
grep -q "$KEY" "$XDG_CONFIG_HOME/Korimbale/settings.xml" && fail "the key is in the settings file"
grep -q "openai_api_host" "$XDG_CONFIG_HOME/Korimbale/settings.xml" || fail "the host is not in the settings file"
shot settings
xdotool windowfocus "$SETTINGS" 2>/dev/null || true
sleep 0.2
# The first Escape leaves the key's field, the second closes the window.
xdotool key Escape
sleep 0.3
xdotool key Escape
wait_for "the settings window closed" sh -c "! xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"

# No restart: the picker offers the provider now (the others, without a
# key, are listed but cannot be chosen), and the next request goes to the
# person's server with the key.
becomes "OpenAI" "the picker with the key" field assistant.composer.provider text
click_on assistant.composer.provider
wait_for "the provider menu" has_menu
sleep 0.5
shot provider-menu
take_menu_row 1
[ "$(value assistant.composer.provider)" = openai ] || fail "the picker holds \"$(value assistant.composer.provider)\""
[ "$(gui_setting primaryAIProvider)" = '&quot;openai&quot;' ] || fail "the choice kept is \"$(gui_setting primaryAIProvider)\""
send_request "now turn the drums down to -6 dB"
wait_for "the request at the person's server" sh -c "[ \"\$(wc -l <'$WORK/requests.log' 2>/dev/null || echo 0)\" -ge 1 ]"
python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); sys.exit(0 if r["request"]==sys.argv[2] and r["bearer"]=="Bearer "+sys.argv[3] and r["system"] else 1)' \
  "$WORK/requests.log" "now turn the drums down to -6 dB" "$KEY" || fail "the server was asked $(head -n 1 "$WORK/requests.log")"
wait_for "the reply" reply_shown 3
wait_for "the first track at -6.0 dB in its header" readout_is "$FIRST" -6.0
sleep 2 # the reply's lines revealed
REPLY=$(reply_text 3)
case "$REPLY" in *ACTION:*) fail "the reply shows its action line: $REPLY" ;; esac
case "$REPLY" in *-6.0\ dB*) ;; *) fail "the reply does not say what the engine holds: $REPLY" ;; esac
shot exchange
grep -q "$KEY" "$WORK/app.log" && fail "the key is in the program's log"

# Saved: the level in the session file.
focus
xdotool key ctrl+s
saved_at() { [ "$(saved_db "$FIRST" 2>/dev/null)" = "-6.0" ]; }
wait_for "the saved level" saved_at
echo "assistant_own_provider: the first-use answer, the key and host from Settings, the request at the person's server and its action in the session worked"
