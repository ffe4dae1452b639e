#!/usr/bin/env bash
# What a musician starts after Korimbale, on a display of its own where no
# window manager has run yet: the JACK server, started while the program
# runs without a device, is found by Settings › Audio's "Refresh" and opens
# when chosen (the transport's "no audio output" message goes); a window
# manager (openbox) started after the program closes Settings by its title
# bar's close button, and only Settings: the program runs on.
#   late_services.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin late_services late-services "$@"
GUI_WAIT_TRIES=900
for tool in Xvfb jackd jack_lsp; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/bootstrap installs it)"
done

# A display of this test alone: a shared one may know the window manager's
# names from an earlier program, which hides the fault.
XVFB_PID="" JACK_PID=""
stop_all() {
  gui_cleanup
  for pid in "$JACK_PID" "$XVFB_PID"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap stop_all EXIT
exec 9>"$WORK/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for "the private display" sh -c "[ -s '$WORK/display' ]"
export DISPLAY=":$(head -n 1 "$WORK/display")"
exec 9>&-

# No JACK server yet, and none started by the program on its own.
source "$(dirname "$0")/../../../../scripts/lib/jack-server-name.sh"
korimbale_jack_server_name korimbale-late
export JACK_NO_START_SERVER=1
SESSION="$HOME/Music/Korimbale/Sessions/Late.dravoedit"
echo '<EDIT projectID="1/1"><TRACK id="1001" name="Keys"/></EDIT>' >"$SESSION"
"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the session window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the session" showing session.window
wait_for "the transport's message" showing transport.outputMessage
alive() { kill -0 "$APP_PID" 2>/dev/null; }

# The window manager comes after the program.
start_window_manager
sleep 1

open_settings() {
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
  key_until_shows Settings ctrl+comma
  SETTINGS=$(visible_window '^Settings$')
  wait_for "the Audio tab" showing settings.audio
}
open_settings
wait_for "no device to choose yet" has_value settings.audio.outputDevice "No Device"
shot no-device

# The server starts; Refresh finds it; chosen, it opens.
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
JACK_PID=$!
wait_for "the JACK server" sh -c "jack_lsp -s '$JACK_DEFAULT_SERVER' >/dev/null 2>&1"
press settings.audio.refresh
menu_lists_server() {
  click_at $(where settings.audio.outputDevice)
  sleep 0.5
  local rows
  rows=$(menu_rows | wc -l)
  [ "$rows" -ge 1 ] && return 0
  xdotool key Escape
  sleep 0.3
  return 1
}
WINDOW=$SETTINGS GUI_WAIT_TRIES=40 wait_for "the server's device in the output menu" menu_lists_server
shot device-menu
take_menu_row 1
wait_for "the server's device chosen" sh -c "[ \"\$('$PROBE' '$APP_PID' find settings.audio.outputDevice | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"value\"])')\" = system ]"
wait_for "the device open: the transport's message gone" hidden transport.outputMessage
shot device-open

# The title bar's close button closes Settings alone.
wmctrl -i -c "$(printf '0x%08x' "$SETTINGS")"
wait_for "the settings window closed by its close button" sh -c "! xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"
sleep 2
alive || fail "the close button of Settings ended the program"
showing session.window || fail "the session window went with Settings"
shot settings-closed
echo "late_services: a late server found and opened, a late window manager closes Settings alone; screenshots in $OUT"
