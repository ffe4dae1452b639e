#!/usr/bin/env bash
# Dravo's editor in a small VST3 host window on the X display: a preset
# clicked in the browser's menu and one stepped to with ">" change the
# program the host sees; a program change from the host switches the
# panel; the window closes and opens again while the audio runs on. Each
# engine's panel (and the synth panel's pages) is left as a screenshot in
# the build folder, cut to the editor:
#   editor_in_host.sh HOST_PROGRAM DRAVO_VST3_BUNDLE SCREENSHOT_FOLDER
set -euo pipefail
HOST=$1
BUNDLE=$2
source "$(dirname "$0")/../../../korimbale/app/tests/gui/common.sh"
gui_begin DravoEditorInHost dravo "$HOST" "$3"
LOG="$WORK/app.log"

mkfifo "$WORK/commands"
"$HOST" "$BUNDLE" <"$WORK/commands" >"$LOG" 2>&1 &
APP_PID=$!
exec 3>"$WORK/commands"
send() { echo "$*" >&3; }

# The host's last report of a kind ("program", "preset", "engine").
last() { grep "^$1 " "$LOG" | tail -n 1 | cut -d' ' -f2-; }
reports() { [ "$(last "$1")" = "$2" ]; }

# The editor's screen position, from the host's Nth "ready" line.
readies() { [ "$(grep -c '^ready ' "$LOG")" -ge "$1" ]; }
editor_at() {
  wait_for "the editor on screen" readies "$1"
  read -r EX EY EW EH <<<"$(last ready)"
  [ "$EW" = 900 ] && [ "$EH" = 600 ] || fail "the editor is ${EW}x$EH, not 900x600"
  WINDOW=$(visible_window "^Dravo Host\$")
}
# A press and release at editor coordinates X Y.
click() { press_at $((EX + $1)) $((EY + $2)); sleep 0.3; }
# The screen's colour at editor coordinates X Y, as "#RRGGBB".
colour_at() {
  import -window root -crop "1x1+$((EX + $1))+$((EY + $2))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr 'a-f' 'A-F'
}
shows_colour() { [ "$(colour_at "$1" "$2")" = "$3" ]; }
# The editor as it is on screen.
panel_shot() { import -window root -crop "${EW}x${EH}+${EX}+${EY}" +repage "$OUT/dravo-$1.png"; }
# A key of the on-screen keyboard held down (C4, the fifteenth white key)
# while a screenshot is taken, so the panel shows the sound.
shot_while_playing() {
  focus
  xdotool mousemove $((EX + 303)) $((EY + 570))
  sleep 0.2
  xdotool mousedown 1
  sleep 1.2
  panel_shot "$1"
  xdotool mouseup 1
  sleep 0.3
}

editor_at 1
becomes "0 Init Pad" "the program at the start" last program
becomes "2" "the synth engine at the start" last engine
shot_while_playing synth-spectrum

# The synth panel's tabs: each marks its button in the accent colour.
for tab in "osc 629" "filter 699" "mod 769" "fx 842"; do
  set -- $tab
  click "$2" 135
  becomes "#3399FF" "the $1 tab marked" colour_at $(($2 - 29)) 127
  panel_shot "synth-$1"
done
click 842 135 # the selected tab again: back to the spectrum

# The preset menu from the name: "Organ Classic", the SYNTH column's only
# plain item, on its ninth row (the header, then seven sub-menus).
click 400 40
MENU=$(visible_window "^menu\$")
eval "$(xdotool getwindowgeometry --shell "$MENU")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/dravo-preset-menu.png"
press_at $((X + 40)) $((Y + 2 + 8 * 22 + 11))
wait_for "the menu to close" bash -c "! xdotool search --onlyvisible --name '^menu\$' >/dev/null 2>&1"
wait_for "the host to see Organ Classic" bash -c "grep -q '^program [0-9]* Organ Classic\$' '$LOG'"
ORGAN=$(last program | cut -d' ' -f1)
becomes "$ORGAN" "the Preset parameter" last preset
panel_shot synth-organ-classic

# ">" steps to the next preset of the menu's order: another synth preset.
click 714 40
wait_for "a program after Organ Classic" bash -c "[ \"\$(grep '^program ' '$LOG' | tail -n 1 | cut -d' ' -f3-)\" != 'Organ Classic' ]"
becomes "2" "the synth engine after a step" last engine

# The host changes the program: Dubstep Riddim A shows the drum panel. A
# press on the SNARE pad selects it and plays it (lit while held).
send program 50
becomes "50 Dubstep Riddim A" "the host's program change" last program
becomes "0" "the drum engine" last engine
becomes "#3D3D3D" "the drum panel's pads" colour_at 360 110
focus
xdotool mousemove $((EX + 261)) $((EY + 142))
sleep 0.2
xdotool mousedown 1
sleep 0.15
panel_shot drums
xdotool mouseup 1

# Stereo Grand: the SoundFont panel, with the piano sounding.
send program 100
becomes "100 Stereo Grand" "the second program change" last program
becomes "1" "the SoundFont engine" last engine
shot_while_playing soundfont

# Closing and opening the window rebuilds the editor on the current state;
# the host's audio thread plays on meanwhile.
send close
wait_for "the editor closed" grep -q '^editor closed' "$LOG"
send open
wait_for "the editor open again" grep -q '^editor open' "$LOG"
editor_at 2
panel_shot soundfont-reopened
becomes "100 Stereo Grand" "the program after reopening" last program

send quit
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the host did not quit"
wait "$APP_PID" || fail "the host exited with an error"
APP_PID=""
echo "DravoEditorInHost: passed"
