#!/usr/bin/env bash
# Where the window opens, on a display with or without a window manager
# (openbox, started for this test alone, with "wm"): a remembered position
# off the screen, (-2, -40) as a window manager that stopped mid-run left
# it, is not taken: the window opens on the screen with its remembered
# size, centred (without a manager, exactly); a remembered position on the
# screen is kept. Then openbox is started for a run and stopped while the
# program runs, the program is quit, and the next start opens the window on
# the screen again. Screenshots in the build folder.
#   window_position.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "window_position ($MODE)" "window-position-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

read -r SCREEN_W SCREEN_H <<<"$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p' | head -n 1)"
[ -n "$SCREEN_W" ] || fail "the display's size is unknown"
[ "$MODE" = wm ] && start_window_manager

window_named() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# "x y width height" of the program's window as the X server has it (its
# inside, without a manager's frame).
geometry() {
  xwininfo -id "$WINDOW" 2>/dev/null | python3 -c '
import re, sys
t = sys.stdin.read()
get = lambda k: int(re.search(k + r": *(-?\d+)", t).group(1))
print(get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))'
}
# on_screen: the window's top-left corner and a piece of 100 by 30 points
# from it lie on the screen, the whole window as large as remembered.
on_screen() {
  local x y w h
  read -r x y w h <<<"$(geometry)"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + 100)) -le "$SCREEN_W" ] && [ $((y + 30)) -le "$SCREEN_H" ]
}
start_program() {
  "$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" window_named Korimbale
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
  sleep 1.5
}
stop_program() {
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}
remembered() {
  gui_settings has_completed_onboarding=true has_installed_demo_sessions=true sessionWindowX="$1" sessionWindowY="$2" sessionWindowWidth=1200 \
    sessionWindowHeight=800
}

# A position off the screen: the window opens on it, as large as remembered.
remembered -2 -40
start_program
shot off-screen-remembered
on_screen || fail "the window opened at $(geometry), off the screen"
read -r X Y W H <<<"$(geometry)"
[ "$W $H" = "1200 800" ] || fail "the window opened $W by $H, not at its remembered size"
if [ "$MODE" = nowm ]; then
  [ "$X $Y" = "$(((SCREEN_W - 1200) / 2)) $(((SCREEN_H - 800) / 2))" ] || fail "the window opened at $X, $Y, not centred"
fi
stop_program

# A position on the screen is kept (a manager may add its frame's offset).
remembered 150 120
start_program
read -r X Y W H <<<"$(geometry)"
if [ "$MODE" = nowm ]; then
  [ "$X $Y $W $H" = "150 120 1200 800" ] || fail "the window opened at $X, $Y ($W by $H), not where it was"
else
  [ "$X" -ge 150 ] && [ "$X" -le 160 ] && [ "$Y" -ge 120 ] && [ "$Y" -le 170 ] || fail "the window opened at $X, $Y, not where it was"
fi
stop_program

# A window manager that stops while the program runs, and the next start.
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true
[ -n "${WM_PID:-}" ] || start_window_manager
start_program
# Framed by the manager and left to it a while, as a person's window is:
# openbox, stopped after a few seconds with the window (not at once), leaves
# it above and left of the screen, and the program remembers it there.
framed() { ! xwininfo -children -id "$WINDOW" 2>/dev/null | grep -q 'Parent window id: .*(the root window)'; }
wait_for "the window framed by the manager" framed
sleep 8
sleep 1
kill "$WM_PID"
wait "$WM_PID" 2>/dev/null || true
WM_PID=""
let_go() { ! framed; }
wait_for "the window let go by the manager" let_go
sleep 1
xdotool windowfocus "$WINDOW" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+q
wait_for "the program to end" sh -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
# (The test holds whichever place the manager's stop left.)
echo "window_position ($MODE): remembered after the manager stopped: $(gui_setting sessionWindowX), $(gui_setting sessionWindowY)" >&2
[ "$MODE" = wm ] && start_window_manager
start_program
shot after-manager-stopped
on_screen || fail "after the window manager stopped, the next start opened the window at $(geometry)"
stop_program

echo "window_position ($MODE): a position off the screen was not taken, one on it was, and a stopped window manager left no window off the screen; screenshots in $OUT"
