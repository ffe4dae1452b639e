# What the GUI tests of the account and the settings share, sourced after
# common.sh and gui_begin:
#   account_server_begin WHAT   runs the fake server given on standard input
#                               (python; it writes its port to the file named
#                               by its first argument) on 127.0.0.1, names the
#                               program's backend environment after it, and
#                               clears its keyring item and stops it on exit
#   keyring_user EMAIL NAME     a signed-in user in the test keyring
# BASE is the server's address, KEYRING_SERVICE the sign-in's keyring service.

account_server_begin() {
  command -v secret-tool >/dev/null || fail "secret-tool (libsecret-tools) is not installed"
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus for the keyring (run through scripts/test)"
  # Read here: a command put in the background reads no standard input.
  local script
  script=$(cat)
  python3 -c "$script" "$WORK/port" "$WORK/requests.log" >"$WORK/server.log" 2>&1 &
  ACCOUNT_SERVER_PID=$!
  trap account_finish EXIT
  wait_for "$1" test -s "$WORK/port"
  BASE="http://127.0.0.1:$(cat "$WORK/port")"
  # Settings and the sign-in are kept under that backend's environment, so
  # nothing here touches what other tests keep.
  export KORIMBALE_SETTINGS_PREFIX=127.0.0.1
  KEYRING_SERVICE="com.korimbale.castilvern.127.0.0.1"
  keyring_clear
}

keyring_clear() {
  secret-tool clear xdg:schema com.korimbale.Secret service "$KEYRING_SERVICE" account current_user 2>/dev/null || true
}

keyring_user() {
  printf '{"id":"u1","email":"%s","name":"%s","provider":"auth0","accessToken":"STAFF-TOKEN"}' "$1" "$2" |
    secret-tool store --label="Korimbale sign-in" xdg:schema com.korimbale.Secret service "$KEYRING_SERVICE" account current_user ||
    fail "the keyring did not take the test user"
}

account_finish() {
  keyring_clear
  kill "$ACCOUNT_SERVER_PID" 2>/dev/null || true
  gui_cleanup
}
