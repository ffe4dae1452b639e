#!/usr/bin/env bash
# Plug-in windows as a musician uses them, on a display with or without a
# window manager (openbox, started for this test alone, with "wm"; there a
# new section marker is named first, by typing into its field): Dravo's
# and the reverb's windows open from their slots one beside the other, not
# stacked; a window closes by its own close button; with a plug-in window
# holding the keyboard Ctrl+S saves the session (with what Dravo holds);
# Ctrl+W in the main window closes the session and its plug-in windows with
# it, and a session opened from the start screen afterwards runs; a session
# handed over by a second start while a plug-in window is open replaces the
# first and the program runs on; Ctrl+Q from a plug-in window ends it.
#   plugin_windows.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "plugin_windows ($MODE)" "plugin-windows-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

[ "$MODE" = wm ] && start_window_manager

install_dravo
SESSIONS="$HOME/Music/Korimbale/Sessions"
# session NAME: a session whose one MIDI track plays Dravo through a reverb.
session() {
  cat >"$SESSIONS/$1.dravoedit" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Keys" tags="midi">
    <PLUGIN type="vst" id="1010" name="Dravo" manufacturer="Dravo" format="VST3" filename="$HOME/.vst3/Dravo.vst3" isInstrument="1"/>
    <PLUGIN type="reverb" id="1011"/>
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
</EDIT>
XML
}
session Keys
session Other
session Third
KEYS=1001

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
window_of() { plugin_windows | grep "^plugin.window.$1 "; }
# No X window of a plug-in editor left on the display either.
no_editor_on_display() { ! xdotool search --onlyvisible --name ' - Plugin Window$' >/dev/null 2>&1; }
session_open() { probe locate session.window >/dev/null 2>&1; }
start_screen() { ! session_open && probe tree 2>/dev/null | grep -q '"id": "session.row.'; }

open_mixer() {
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.$KEYS\"'"
  press transport.mixViewButton
  wait_for "the plug-in slots of the strip" showing "mixer.pluginSlots.$KEYS"
  wait_for "Dravo in the strip" sh -c "'$PROBE' '$APP_PID' find mixer.pluginSlots.$KEYS | grep -q Dravo"
  sleep 1
}
# open_slot N: the editor of slot N (from 0) of the strip's chain.
open_slot() {
  local sx sy sw sh
  read -r sx sy sw sh <<<"$(bounds_of "mixer.pluginSlots.$KEYS")"
  focus
  xdotool mousemove $((sx + sw / 2)) $((sy + 6 + $1 * 30 + 12))
  sleep 0.3
  xdotool click 1
  sleep 0.5
}

"$PROGRAM" --uitesting "$SESSIONS/Keys.dravoedit" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the session window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.$KEYS\"'"

if [ "$MODE" = wm ]; then
  # Under the window manager too, a new section marker's name field has
  # the keys as it appears (the marker row's menu gives the window back).
  markers() { "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)['text'])['sectionMarkers']))"; }
  # A window the manager has just mapped can take the first click for itself,
  # and can still be moving: the row is found afresh for every click, where
  # the X server has the window.
  row_menu() {
    local mx my mw mh dx dy
    has_menu && return 0
    read -r mx my mw mh <<<"$(bounds_of editor.sectionMarkers)"
    read -r dx dy <<<"$(x_offset Korimbale)"
    [ "$dx $dy" = "0 0" ] || echo "plugin_windows (wm): the window lies $dx $dy from where the program has it" >&2
    click_at $((mx + dx + 210)) $((my + dy + mh / 2)) 3
    for _ in $(seq 1 20); do
      has_menu && return 0
      sleep 0.1
    done
    return 1
  }
  GUI_WAIT_TRIES=10 wait_for "the marker row's menu" row_menu
  take_menu_row 1
  becomes '["Section 1"]' "the new marker" markers
  sleep 0.5
  xdotool type --delay 80 "Verse"
  xdotool key Return
  becomes '["Verse"]' "the marker named as typed" markers
  shot marker-named
fi
open_mixer

# Dravo's window, then the reverb's: the second opens beside the first.
open_slot 0
wait_for "Dravo's window" windows_are 1
open_slot 1
wait_for "the reverb's window" windows_are 2
# A window manager may map the new window elsewhere first; the program puts
# it back at once.
beside() {
  read -r _ DX DY DW DH <<<"$(window_of 1010)"
  read -r _ RX RY RW RH <<<"$(window_of 1011)"
  [ $((RX - DX)) -ge 20 ] && [ $((RY - DY)) -ge 20 ]
}
GUI_WAIT_TRIES=30 wait_quietly beside || fail "the reverb's window lies on Dravo's: Dravo at $DX,$DY, the reverb at $RX,$RY"
sleep 1
beside || fail "the reverb's window moved onto Dravo's: Dravo at $DX,$DY, the reverb at $RX,$RY"
shot two-windows

# The reverb's own close button, at the right of its own title bar.
xdotool mousemove $((RX + RW - 14)) $((RY + 12))
sleep 0.3
xdotool click 1
wait_for "the reverb's window closed by its close button" windows_are 1
window_of 1010 >/dev/null || fail "the close button closed Dravo's window"
shot closed-by-its-button

# Ctrl+S with Dravo's window holding the keyboard: the session is saved,
# Dravo's settings in it (the fixture has none).
grep -q ' state="' "$SESSIONS/Keys.dravoedit" && fail "the fixture already holds Dravo's state"
xdotool mousemove $((DX + DW / 2)) $((DY + 10))
sleep 0.3
xdotool click 1
sleep 0.5
xdotool key ctrl+s
wait_for "the session saved from Dravo's window" grep -q ' state="' "$SESSIONS/Keys.dravoedit"
alive || fail "the save ended the program"

# Ctrl+W in the main window: the session closes, Dravo's window with it.
focus
xdotool key ctrl+w
wait_for "the start screen" start_screen
wait_for "Dravo's window closed with its session" windows_are 0
wait_for "no editor left on the display" no_editor_on_display
shot start-screen-no-editor
# A session opened from the start screen: the program runs on.
read -r OX OY <<<"$(where "session.row.Other")"
xdotool mousemove "$OX" "$OY"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
wait_for "the other session" session_open
sleep 3
alive || fail "opening a session after closing one with a plug-in window open ended the program"
open_mixer

# A session handed over by a second start while Dravo's window is open.
open_slot 0
wait_for "Dravo's window in the other session" windows_are 1
sleep 2
"$PROGRAM" "$SESSIONS/Third.dravoedit" >"$WORK/second-start.log" 2>&1 || fail "the second start failed: $(cat "$WORK/second-start.log")"
# Opening the session set its track's input (a change to save): the program
# asks first, and the answer comes while Dravo's window is open.
asks() { probe tree 2>/dev/null | grep -q "Don't Save"; }
wait_for "the question about the changes" asks
sleep 0.5
click_at $(where "Don't Save")
wait_for "the window of the replaced session closed" windows_are 0
wait_for "the third session" sh -c "'$PROBE' '$APP_PID' find session.window.title | grep -q Third"
sleep 3
alive || fail "replacing a session with a plug-in window open ended the program"
open_mixer

# Ctrl+Q with Dravo's window holding the keyboard quits (after the question).
open_slot 0
wait_for "Dravo's window in the third session" windows_are 1
read -r _ DX DY DW DH <<<"$(window_of 1010)"
xdotool mousemove $((DX + DW / 2)) $((DY + 10))
sleep 0.3
xdotool click 1
sleep 0.5
xdotool key ctrl+q
# The quit asks about the opening's change first, as the main window's Ctrl+Q does.
wait_for "the question on quitting" asks
shot quit-asks
sleep 0.5
click_at $(where "Don't Save")
for _ in $(seq 1 300); do
  alive || break
  sleep 0.1
done
alive && fail "Ctrl+Q in Dravo's window did not end the program"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "plugin_windows ($MODE): cascaded, closed by their own button, commands passed on, gone with their session; screenshots in $OUT"
