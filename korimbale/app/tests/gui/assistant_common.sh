# What the GUI tests of the assistant share, sourced after common.sh and
# gui_begin:
#   assistant_begin SCRIPT.json   the fake provider and backend on 127.0.0.1
#                                 (fake_assistant_backend.py answering as the
#                                 script says; signed in, requests go to its
#                                 agent socket), a user signed in and kept in
#                                 the test keyring, the messages provider's
#                                 key; removed again on exit
#   assistant_open                the assistant pane of the running window,
#                                 signed in and empty
#   send_request TEXT             TEXT typed into the composer, sent with
#                                 Return and seen at the provider or agent
#   drums_and_keys_session        the fixture session both scripts open, in
#                                 $SESSION
# requests and has_requests N count what the provider was asked (readout and
# readout_is, a track's header row, are in common.sh).

assistant_begin() {
  command -v secret-tool >/dev/null || fail "secret-tool (libsecret-tools) is not installed"
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus for the keyring (run through scripts/test)"
  python3 "$(dirname "${BASH_SOURCE[0]}")/fake_assistant_backend.py" "$WORK/port" "$WORK/requests.log" "$1" >"$WORK/provider.log" 2>&1 &
  ASSISTANT_SERVER_PID=$!
  trap assistant_finish EXIT
  wait_for "the fake provider" test -s "$WORK/port"
  BASE="http://127.0.0.1:$(cat "$WORK/port")"

  # The program's backend and messages host are the fake server; its
  # settings and the sign-in are kept under that backend's environment, so
  # nothing here touches what other tests keep.
  export KORIMBALE_SETTINGS_PREFIX=127.0.0.1
  ASSISTANT_KEYRING_SERVICE="com.korimbale.castilvern.127.0.0.1"
  # An identity-provider client makes it a build with an account service, so
  # the signed-in user's requests go to the backend's agent.
  printf '{"APIBaseURL": "%s", "ClaudeHost": "%s", "Auth0ClientId": "gui-tests", "Auth0Domain": "%s"}\n' "$BASE" "$BASE" "$BASE" \
    >"$XDG_CONFIG_HOME/Korimbale/properties.json"
  printf '%s' '{"id":"u1","email":"person@example.org","name":"A Person","provider":"auth0","accessToken":"TOKEN"}' |
    secret-tool store --label="Korimbale sign-in" xdg:schema com.korimbale.Secret service "$ASSISTANT_KEYRING_SERVICE" account current_user ||
    fail "the keyring did not take the test user"
  export CLAUDE_API_KEY="sk-ant-test-0123456789abcdef"
}

assistant_finish() {
  secret-tool clear xdg:schema com.korimbale.Secret service "$ASSISTANT_KEYRING_SERVICE" account current_user 2>/dev/null || true
  kill "$ASSISTANT_SERVER_PID" 2>/dev/null || true
  [ -n "${CLIPBOARD_PID:-}" ] && kill "$CLIPBOARD_PID" 2>/dev/null || true
  gui_cleanup
}

# The session both assistant scripts open: Drums (1001) and Keys (1003, MIDI)
# at 0 dB, in $SESSION under $SESSIONS.
drums_and_keys_session() {
  SESSIONS="$HOME/Music/Korimbale/Sessions"
  mkdir -p "$SESSIONS/Fixture"
  SESSION="$SESSIONS/Fixture.dravoedit"
  cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Drums">
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML
}

requests() { [ -f "$WORK/requests.log" ] && wc -l <"$WORK/requests.log" || echo 0; }
has_requests() { [ "$(requests)" -ge "$1" ]; }

# A press and release at the centre of the component with that id.
click_on() {
  # shellcheck disable=SC2046
  click_at $(where "$1")
}

assistant_open() {
  showing session.assistantPane || "$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
  wait_for "the assistant pane" showing session.assistantPane
  wait_for "the signed-in panel" has_value assistant.panel empty
  showing assistant.composer.field || fail "no composer in the empty panel"
}

send_request() {
  local before
  before=$(requests)
  click_on assistant.composer.field
  focus
  xdotool type --delay 30 "$1"
  becomes "$1" "the typed request" text_of assistant.composer.field
  xdotool key Return
  wait_for "the request at the provider" has_requests $((before + 1))
}
