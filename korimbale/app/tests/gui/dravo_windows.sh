#!/usr/bin/env bash
# Two Dravo windows, as a musician with a keys and a bass track opens them,
# on a display with or without a window manager (openbox, for this test
# alone, with "wm"), with the sound running (the run's JACK server, or one
# of the test's own): the bass window opens over the keys window; closed by
# its own button, the keys window draws what lay under it, takes a click on
# a tab and plays a key of its keyboard; Ctrl+S pressed after that click,
# inside Dravo's editor, saves the session; the other way round (the keys
# window closed under the bass window) the bass window lives on too; and
# Ctrl+Q pressed inside Dravo's editor ends the program.
#   dravo_windows.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "dravo_windows ($MODE)" "dravo-windows-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

# Sound: Dravo lights a key of its keyboard only when the key plays.
export JACK_NO_START_SERVER=1
if ! { [ -n "${JACK_DEFAULT_SERVER:-}" ] && jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1; }; then
  source "$(dirname "$0")/../../../../scripts/lib/jack-server-name.sh"
  korimbale_jack_server_name korimbale-dravo-windows
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
  JACK_PID=$!
  finish() {
    gui_cleanup
    kill "$JACK_PID" 2>/dev/null || true
    wait "$JACK_PID" 2>/dev/null || true
  }
  trap finish EXIT
  wait_for "the JACK server" sh -c "jack_lsp -s '$JACK_DEFAULT_SERVER' >/dev/null 2>&1"
fi

[ "$MODE" = wm ] && start_window_manager

install_dravo
SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Two.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Keys" tags="midi">
    <PLUGIN type="vst" id="1010" name="Dravo" manufacturer="Dravo" format="VST3" filename="$HOME/.vst3/Dravo.vst3" isInstrument="1"/>
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="1002" name="Bass" tags="midi">
    <PLUGIN type="vst" id="1020" name="Dravo" manufacturer="Dravo" format="VST3" filename="$HOME/.vst3/Dravo.vst3" isInstrument="1"/>
    <PLUGIN type="volume" id="1025"/>
    <PLUGIN type="level" id="1027"/>
  </TRACK>
</EDIT>
XML
KEYS=1001 BASS=1002
declare -A DRAVO=([$KEYS]=1010 [$BASS]=1020)

probe() { "$PROBE" "$APP_PID" "$@"; }
alive() { kill -0 "$APP_PID" 2>/dev/null; }
# The plug-in windows showing: "id x y width height", one a line.
plugin_windows() {
  probe tree | python3 -c '
import json,sys
for w in json.load(sys.stdin)["windows"]:
    if w["id"].startswith("plugin.window.") and w.get("showing"):
        b = w["bounds"]
        print(w["id"], b["x"], b["y"], b["width"], b["height"])'
}
windows_are() { [ "$(plugin_windows 2>/dev/null | wc -l)" = "$1" ]; }
# window TRACK: WX WY WW WH of the track's Dravo window, and EX EY, where
# its 900 x 600 editor lies on screen (under the window's own title bar).
window() {
  read -r _ WX WY WW WH <<<"$(plugin_windows | grep "^plugin.window.${DRAVO[$1]} ")"
  EX=$((WX + (WW - 900) / 2))
  EY=$((WY + WH - 600 - (WW - 900) / 2))
}
# The screen's colour at X Y, as "#RRGGBB".
colour() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr 'a-f' 'A-F'
}
# The X window of the track's Dravo window (found where the program has it).
x_window_of() {
  window "$1"
  local id X Y
  for id in $(xdotool search --onlyvisible --name ' - Plugin Window$' 2>/dev/null); do
    read -r X Y <<<"$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Absolute upper-left [XY]: *//p' | tr '\n' ' ')"
    [ "$X $Y" = "$WX $WY" ] && echo "$id" && return 0
  done
  return 1
}
# Under a window manager a click in the session window raises it over the
# plug-in windows: each is raised again, in this order.
raise_windows() {
  [ "$MODE" = wm ] || return 0
  local track id
  for track in "$@"; do
    id=$(GUI_WAIT_TRIES=50 wait_quietly x_window_of "$track" && x_window_of "$track") || fail "no X window for the Dravo window of track $track"
    xdotool windowraise "$id"
    sleep 0.5
  done
}
# open_slot TRACK COUNT: TRACK's Dravo slot clicked until COUNT editor
# windows show. A click on a busy display can meet the slot list as it is
# made again (the strip read back), which takes the press and not the
# release: with no new window after a third of the tries of wait_for, the
# slot is clicked again (three times in all; a click on the slot of an open
# window only raises it).
open_slot() {
  local sx sy sw sh try
  for try in 1 2 3; do
    read -r sx sy sw sh <<<"$(bounds_of "mixer.pluginSlots.$1")"
    focus
    xdotool mousemove $((sx + sw / 2)) $((sy + 6 + 12))
    sleep 0.3
    xdotool click 1
    sleep 0.5
    GUI_WAIT_TRIES=$((${GUI_WAIT_TRIES:-300} / 3)) wait_quietly windows_are "$2" && return 0
    [ "$try" = 3 ] || echo "$GUI_NAME: no editor of track $1 after its slot's click; clicking it again" >&2
  done
  fail "waited in vain for the editor of track $1"
}
click_at_screen() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}
# The editor of TRACK is alive: the FILTER tab, clicked, is marked in the
# accent colour, and C4 of its keyboard, held, lights (it plays).
editor_alive() {
  window "$1"
  click_at_screen $((EX + 699)) $((EY + 135))
  becomes "#3399FF" "the FILTER tab of track $1's Dravo marked after a click" colour $((EX + 670)) $((EY + 127))
  [ "$(colour $((EX + 303)) $((EY + 575)))" = "#BABABA" ] || fail "C4 of track $1's keyboard lit before it was pressed"
  xdotool mousemove $((EX + 303)) $((EY + 570))
  sleep 0.3
  xdotool mousedown 1
  wait_for "C4 of track $1's keyboard lit while held" sh -c "[ \"\$(import -window root -crop 1x1+$((EX + 303))+$((EY + 575)) +repage -depth 8 txt:- 2>/dev/null | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr a-f A-F)\" != '#BABABA' ]"
  shot "$2"
  xdotool mouseup 1
  sleep 0.5
}
# Close TRACK's window by its own close button, right on its title bar.
close_window() {
  window "$1"
  click_at_screen $((WX + WW - 14)) $((WY + 12))
}

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the session window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.$BASS\"'"
wait_for "the sound running" hidden transport.outputMessage
press transport.mixViewButton
for track in $KEYS $BASS; do
  wait_for "the plug-in slots of track $track" showing "mixer.pluginSlots.$track"
  wait_for "Dravo in the strip of track $track" sh -c "'$PROBE' '$APP_PID' find mixer.pluginSlots.$track | grep -q Dravo"
done
sleep 1

# The keys window, then the bass window over it, a step down and right.
open_slot $KEYS 1
raise_windows $KEYS
sleep 2
window $KEYS
KX=$WX KY=$WY
open_slot $BASS 2
raise_windows $KEYS $BASS
# A window manager may map the new window elsewhere first; the program puts
# it back, in its own time on a busy display.
below_right() {
  window $BASS
  [ $((WX - KX)) -ge 20 ] && [ $((WY - KY)) -ge 20 ]
}
GUI_WAIT_TRIES=50 wait_quietly below_right || fail "the bass window does not lie below and right of the keys window"
# A point of the bass window's title bar that lies over the keys editor's header.
PX=$((WX + 40)) PY=$((WY + 12))
sleep 2
UNDER=$(colour $PX $PY)
shot two-windows

# The bass window closed: the keys window draws again what it covered.
close_window $BASS
wait_for "the bass window closed" windows_are 1
window $KEYS
wait_quietly sh -c "[ \"\$(import -window root -crop 1x1+$PX+$PY +repage -depth 8 txt:- 2>/dev/null | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr a-f A-F)\" = '#2D2D2D' ]" ||
  fail "the keys window still shows the closed window's picture ($(colour $PX $PY) where the bass window's title bar lay, $UNDER before; its header is #2D2D2D)"
shot keys-after-bass-closed
editor_alive $KEYS keys-playing

# Ctrl+S in Dravo's editor, just after a click in it: the session is saved,
# Dravo's settings in it (the fixture has none).
grep -q ' state="' "$SESSION" && fail "the fixture already holds Dravo's state"
xdotool key ctrl+s
wait_for "the session saved by Ctrl+S in Dravo's editor" grep -q ' state="' "$SESSION"
alive || fail "the save ended the program"

# The other way round: the bass window again, over the keys window, and the
# keys window closed under it.
open_slot $BASS 2
raise_windows $KEYS $BASS
sleep 1
close_window $KEYS
wait_for "the keys window closed" windows_are 1
sleep 1
shot bass-after-keys-closed
editor_alive $BASS bass-playing

# Ctrl+Q in Dravo's editor (just clicked in) ends the program, after the
# question about changes where there are any.
xdotool key ctrl+q
for _ in $(seq 1 100); do
  alive || break
  if probe tree 2>/dev/null | grep -q "Don't Save"; then
    shot quit-asks
    click_at $(where "Don't Save")
  fi
  sleep 0.2
done
alive && fail "Ctrl+Q in Dravo's editor did not end the program"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "dravo_windows ($MODE): each window lives on when the other closes (both orders), Ctrl+S and Ctrl+Q from inside Dravo's editor; screenshots in $OUT"
