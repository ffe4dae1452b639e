#!/usr/bin/env bash
# A remembered window frame that does not fit the screen, on a display with
# or without a window manager (openbox, started for this test alone, with
# "wm"): a frame a twentieth wider and taller than the screen from y 75
# (saved on a larger screen, within the tenth by which a remembered size
# may pass the screen's, so it is taken and must be fitted), one as wide as
# the screen from y 75 whose bottom lies below it, one partly past the
# right edge and one partly past the left: each time the session window
# opens whole on the screen, the manager's frame and title bar included, and
# the bottom row's controls (Show Mixer, the zoom buttons) lie on it.
# Screenshots in the build folder.
#   window_frame.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "window_frame ($MODE)" "window-frame-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

read -r SCREEN_W SCREEN_H <<<"$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p' | head -n 1)"
[ -n "$SCREEN_W" ] || fail "the display's size is unknown"
[ "$MODE" = wm ] && start_window_manager

SESSION="$HOME/Music/Korimbale/Sessions/Frame.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1001" name="Drums"/>
</EDIT>
XML

# "left top right bottom" of the whole window on the screen: its inside as
# the X server has it, and the manager's frame around it (none without one).
outer() {
  local x y w h extents l=0 r=0 t=0 b=0
  read -r x y w h <<<"$(xwininfo -id "$WINDOW" 2>/dev/null | python3 -c '
import re, sys
t = sys.stdin.read()
get = lambda k: int(re.search(k + r": *(-?\d+)", t).group(1))
print(get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))')"
  extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  echo $((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))
}
whole_on_screen() {
  local left top right bottom
  read -r left top right bottom <<<"$(outer)"
  [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$SCREEN_W" ] && [ "$bottom" -le "$SCREEN_H" ]
}
# A control lies on the screen, where the X server has the window.
control_on_screen() {
  local x y w h dx dy
  read -r x y w h <<<"$(bounds_of "$1")"
  read -r dx dy <<<"$(x_offset Korimbale)"
  x=$((x + dx))
  y=$((y + dy))
  [ "$w" -gt 0 ] && [ "$h" -gt 0 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SCREEN_W" ] && [ $((y + h)) -le "$SCREEN_H" ]
}
bottom_row_on_screen() {
  showing session.mixerToggle && control_on_screen session.mixerToggle && control_on_screen transport.zoomOut && control_on_screen transport.zoomIn
}

# opens_whole NAME X Y WIDTH HEIGHT: the session window, remembered at that
# frame, opens whole on the screen with its bottom row.
opens_whole() {
  gui_settings has_completed_onboarding=true has_installed_demo_sessions=true sessionWindowX="$2" sessionWindowY="$3" \
    sessionWindowWidth="$4" sessionWindowHeight="$5"
  "$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the session" showing session.window
  wait_quietly whole_on_screen || fail "$1: the window lies at $(outer) (left top right bottom, its manager's frame included), not whole on the $SCREEN_W by $SCREEN_H screen"
  wait_quietly bottom_row_on_screen || fail "$1: the bottom row is not on the screen (Show Mixer at $(bounds_of session.mixerToggle), the zoom buttons at $(bounds_of transport.zoomIn))"
  shot "$1"
  echo "window_frame ($MODE): $1, remembered at $2, $3 ($4 by $5), opened at $(outer)" >&2
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

opens_whole saved-on-a-larger-screen 0 75 $((SCREEN_W * 21 / 20)) $((SCREEN_H * 21 / 20))
opens_whole bottom-below-the-screen 0 75 "$SCREEN_W" $((SCREEN_H - 40))
opens_whole past-the-right-edge $((SCREEN_W - 600)) 100 1200 800
opens_whole past-the-left-edge -300 100 1200 800

echo "window_frame ($MODE): every remembered frame that did not fit opened whole on the screen with its bottom row; screenshots in $OUT"
