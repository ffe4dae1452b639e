# What every GUI test script shares: its arguments, a private work folder
# and home, the program stopped and the folder removed on exit, and fail(),
# which says what went wrong, keeps a screenshot and shows the end of the
# program's log. Sourced by the scripts of this folder:
#   source "$(dirname "$0")/common.sh"
#   gui_begin NAME SCREENSHOT_PREFIX PROGRAM SCREENSHOT_FOLDER
# The program's output is expected in "$WORK/app.log"; KEEP_GUI_LOG=FILE
# keeps a copy of it. The private home is that of a user who has been
# through the first start (the onboarding done, the demo sessions
# installed), so the sheet covers nothing and the lists hold only what the
# test puts there; GUI_FIRST_START=1 leaves the settings empty instead.
# KORIMBALE_UITEST_COPY_GATE=FILE, read under --uitesting only (an absolute
# path): while FILE does not exist, a copy into the session that shows its
# progress (over 32 MB) waits after each piece until it is cancelled or the
# session ends, so a script can press its Cancel, or quit, while it runs on
# any disk (sampler_drops.sh, session_packages.sh, quit_during_copy.sh).

gui_begin() {
  GUI_NAME=$1
  GUI_SHOT_PREFIX=$2
  PROGRAM=$3
  OUT=$4
  mkdir -p "$OUT"
  [ -n "${DISPLAY:-}" ] || { echo "$GUI_NAME: no X display" >&2; exit 1; }
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/korimbale-gui.XXXXXX")
  APP_PID=""
  trap gui_cleanup EXIT
  PROBE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)/scripts/uiprobe"

  export HOME="$WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$XDG_CONFIG_HOME" "$HOME/Music/Korimbale/Sessions"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  printf 'XDG_MUSIC_DIR="$HOME/Music"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  [ "${GUI_FIRST_START:-0}" = 1 ] || gui_settings has_completed_onboarding=true has_installed_demo_sessions=true
}

# gui_settings NAME=VALUE...: writes the program's settings file with these
# settings (values in JSON: true, 3, "text") under the prefix of the build's
# backend environment (ctest passes it; the default backend's otherwise).
# Run it while the program is not running: it writes the file anew.
gui_settings() {
  local prefix=${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}
  local file="$XDG_CONFIG_HOME/Korimbale/settings.xml" pair
  mkdir -p "$(dirname "$file")"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
    for pair in "$@"; do
      printf '  <VALUE name="%s.%s" val="%s"/>\n' "$prefix" "${pair%%=*}" "$(printf '%s' "${pair#*=}" | sed 's/&/\&amp;/g; s/"/\&quot;/g; s/</\&lt;/g')"
    done
    printf '</PROPERTIES>\n'
  } >"$file"
}

# gui_setting NAME: the stored value of one setting ("true"), or nothing.
gui_setting() {
  local prefix=${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}
  sed -n "s/.*name=\"$prefix\.$1\" val=\"\([^\"]*\)\".*/\1/p" "$XDG_CONFIG_HOME/Korimbale/settings.xml" 2>/dev/null | head -n 1
}

gui_cleanup() {
  # A key a failed step left held would stay held on the shared display.
  xdotool keyup space 2>/dev/null || true
  local pid
  for pid in "$APP_PID" "${WM_PID:-}"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      # A program a script held still (SIGSTOP) takes a SIGTERM only once it runs again.
      kill -CONT "$pid" 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  [ -n "${KEEP_GUI_LOG:-}" ] && cp "$WORK/app.log" "$KEEP_GUI_LOG" 2>/dev/null
  rm -rf "$WORK"
}

# start_window_manager: openbox for this test alone (stopped with the
# program on exit), once it answers.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (scripts/bootstrap installs it)"
  command -v wmctrl >/dev/null || fail "wmctrl is not installed (scripts/bootstrap installs it)"
  openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  wait_for "the window manager" sh -c "wmctrl -m >/dev/null 2>&1"
}

# wait_for WHAT COMMAND...: runs the command until it succeeds, at most
# GUI_WAIT_TRIES times (default 300) 0.1 s apart, then fails naming what it
# waited for. Tries rather than seconds: a slow machine answers each try
# later, and gets the same number of them. Thirty seconds at the least: on
# a machine with every core busy the engine's start alone took over ten.
wait_for() {
  local what=$1
  shift
  wait_quietly "$@" || fail "waited in vain for $what"
}
# wait_quietly COMMAND...: as wait_for, but only says whether it came.
wait_quietly() {
  for _ in $(seq 1 "${GUI_WAIT_TRIES:-300}"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# window_sized WIDTH HEIGHT: the program may size its window itself as it
# opens the session: WINDOW is asked again until it is that size, so every
# run has the same layout.
window_is_sized() {
  xdotool windowsize "$WINDOW" "$1" "$2" 2>/dev/null || true
  sleep 0.2
  xdotool getwindowgeometry "$WINDOW" 2>/dev/null | grep -q "Geometry: $1x$2"
}
window_sized() { wait_for "the window at $1 by $2" window_is_sized "$1" "$2"; }

# open_session SESSION WIDTH HEIGHT: the program started on that session
# (its log in $WORK/app.log), APP_PID and WINDOW set once its window shows,
# and the window brought to that size.
open_session() {
  "$PROGRAM" --uitesting "$1" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  window_sized "$2" "$3"
}

# The instrument that ships beside the program, where the engine's scan
# finds it.
install_dravo() {
  local bundle
  bundle="$(dirname "$PROGRAM")/../share/korimbale/Dravo.vst3"
  [ -d "$bundle" ] || fail "no Dravo bundle beside the program ($bundle)"
  mkdir -p "$HOME/.vst3"
  ln -s "$(cd "$bundle" && pwd)" "$HOME/.vst3/Dravo.vst3"
}

# becomes EXPECTED WHAT COMMAND...: runs the command until it prints
# EXPECTED, with the tries of wait_for, then fails with WHAT and what it
# printed last. For what the program shows after an input: a busy machine
# shows it later than a fixed pause allows for.
becomes() {
  local expected=$1 what=$2 got=""
  shift 2
  for _ in $(seq 1 "${GUI_WAIT_TRIES:-300}"); do
    got=$("$@" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$what: $got"
}

# The first visible window of that title. A search asks about every window,
# and one that closes meanwhile (the start screen as a session opens) makes
# xdotool stop with an X error: search again.
visible_window() {
  local id
  for _ in $(seq 1 "${GUI_WAIT_TRIES:-300}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.1
  done
  fail "no visible window named $1"
}

# key_until_closed TITLE KEY: the key pressed in the window of that title
# until the window closes (three times at the most): a key can reach a
# dialog before it has the keyboard on a busy display, and is lost.
key_until_closed() {
  local id
  for _ in 1 2 3; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] || return 0
    xdotool windowfocus "$id" 2>/dev/null || true
    sleep 0.3
    xdotool key "$2"
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
  done
  fail "the window \"$1\" did not close on $2"
}

# key_until_shows TITLE KEY: KEY pressed in the window $WINDOW until a
# window of that title shows. A key that comes before the window takes keys
# (one just shown, on a busy display) is lost: with no such window after a
# third of the tries of wait_for, the key is pressed again (three times in
# all). For keys that open a window once however often they are pressed.
key_until_shows() {
  local try
  for try in 1 2 3; do
    xdotool windowfocus "$WINDOW" 2>/dev/null || true
    sleep 0.3
    xdotool key "$2"
    GUI_WAIT_TRIES=$((${GUI_WAIT_TRIES:-300} / 3)) wait_quietly sh -c "xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1" && return 0
    [ "$try" = 3 ] || echo "$GUI_NAME: no $1 window after $2; pressing it again" >&2
  done
  fail "waited in vain for the $1 window after $2"
}

# A press and release of the left button at X Y in the window $WINDOW. A
# window that lost the input focus to a closed dialog may take the first
# press for itself, so it gets the focus first; the small move after the
# first one makes JUCE see the pointer enter before the press.
press_at() {
  [ -n "${WINDOW:-}" ] && xdotool windowfocus "$WINDOW" 2>/dev/null || true
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousemove_relative 1 1
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

fail() {
  echo "$GUI_NAME: $*" >&2
  import -window root "$OUT/$GUI_SHOT_PREFIX-failure.png" 2>/dev/null || true
  [ -f "$WORK/app.log" ] && tail -n 40 "$WORK/app.log" >&2
  exit 1
}

# --- Reading the probe -------------------------------------------------------
# The probe's answer for the first component with that id (or nothing).
probe_json() { "$PROBE" "$APP_PID" find "$1" 2>/dev/null; }
# field ID KEY: a field of that component, or of its bounds ("x", "width").
field() {
  probe_json "$1" | python3 -c "import json,sys; n=json.load(sys.stdin); print(n.get('$2', n['bounds'].get('$2', '')))"
}
value() { field "$1" value; }
has_value() { [ "$(value "$1" 2>/dev/null)" = "$2" ]; }
text_of() { probe_json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["text"])'; }
# One value of the JSON a probe view carries as its text, by a Python
# expression over it (d).
probe_value() { text_of "$1" | python3 -c "import json,sys; d=json.load(sys.stdin); print($2)"; }
# "x y width height" of a component, on screen.
bounds_of() {
  probe_json "$1" | python3 -c 'import json,sys; b=json.load(sys.stdin)["bounds"]; print(b["x"], b["y"], b["width"], b["height"])'
}
# x_offset TITLE: where the X server has the window $WINDOW less where the
# program believes its window of that title lies, as "DX DY" (0 0 but for a
# moment). A window manager framing a window that has just been mapped can
# move it before the program hears of the move, and a click at a place the
# program reported then lands beside what was meant.
# (xwininfo's absolute corner: xdotool's window geometry counts a frame's
# offset twice under a window manager.)
x_offset() {
  local X Y
  read -r X Y <<<"$(xwininfo -id "$WINDOW" 2>/dev/null | sed -n 's/^ *Absolute upper-left [XY]: *//p' | tr '\n' ' ')"
  [ -n "$X" ] && [ -n "$Y" ] || { echo "0 0"; return; }
  "$PROBE" "$APP_PID" tree 2>/dev/null | python3 -c '
import json, sys
x, y, title = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
for w in json.load(sys.stdin)["windows"]:
    if w["text"] == title and w.get("showing"):
        print(x - w["bounds"]["x"], y - w["bounds"]["y"])
        break
else:
    print(0, 0)' "$X" "$Y" "$1" || echo "0 0"
}
showing() { probe_json "$1" | python3 -c 'import json,sys; sys.exit(0 if json.load(sys.stdin)["showing"] else 1)'; }
hidden() { ! showing "$1"; }
where() { "$PROBE" "$APP_PID" locate "$1" || fail "nothing showing with id or text \"$1\""; }
press() { "$PROBE" "$APP_PID" press "$1" >/dev/null || fail "could not press $1"; }

# The clips as the clip probe (uitest.clipProbe) reports them: the id of
# the clip that starts at a time on a lane, a lane's (start, length) pairs.
clip_at() { probe_value uitest.clipProbe "[c['id'] for c in d['clips'] if c['trackId'] == $1 and abs(c['startTime'] - $2) < 0.01][0]"; }
clip_count() { probe_value uitest.clipProbe 'd["clipCount"]'; }
lane_clips() { probe_value uitest.clipProbe "sorted((round(c['startTime'], 3), round(c['duration'], 3)) for c in d['clips'] if c['trackId'] == $1)"; }
# The readout of a track's level and pan in its header row ("3.0 | 0"), and
# whether its level reads as given.
readout() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    if n.get("id") == sys.argv[1] and " | " in n.get("value", ""):
        print(n["value"]); sys.exit(0)
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    walk(w)' "track.io.$1"
}
readout_is() { [ "$(readout "$1" 2>/dev/null | cut -d' ' -f1)" = "$2" ]; }
# The value of the first showing component with that id (a hidden page may
# hold one of the same id), and whether one shows at all.
shown_value() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    if n.get("id") == sys.argv[1] and n.get("showing"):
        print(n.get("value", "")); sys.exit(0)
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    walk(w)
sys.exit(1)' "$1"
}
shows_somewhere() { "$PROBE" "$APP_PID" locate "$1" >/dev/null 2>&1; }

# The rows of the newest popup menu (a window of its own in the probe's
# tree): "x y" of each, one a line.
menu_rows() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json,sys
menus = [w for w in json.load(sys.stdin)["windows"] if w.get("showing") and not w["id"].startswith("plugin.window.") and w["children"] and all(c["kind"] == "view" for c in w["children"]) and w["bounds"]["width"] < 700]
for c in (menus[-1]["children"] if menus else []):
    b = c["bounds"]
    if b["height"] > 15:
        print(b["x"] + b["width"] // 3, b["y"] + b["height"] // 2)'
}
has_menu() { [ -n "$(menu_rows)" ]; }
menu_row() { menu_rows | sed -n "$1p"; }
lane_shows() { [ "$(lane_clips "$1" 2>/dev/null)" = "$2" ]; }
selected_count() { probe_value uitest.clipProbe 'sum(1 for c in d["clips"] if c["isSelected"])'; }

# strip ID KEY: what the engine holds for the mixer strip of that engine
# track (volume, pan, muted, soloed, armed), from the session state's probe.
strip() {
  "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "
import json,sys
d=json.loads(json.load(sys.stdin)['text'])
s=[x for x in d.get('mixerStrips',[]) if x['engineTrackId']==$1]
print(json.dumps(s[0]['$2']) if s else '')"
}
strip_is() { [ "$(strip "$1" "$2" 2>/dev/null)" = "$3" ]; }

# --- Keys and the pointer in the window $WINDOW ----------------------------
shot() { import -window root "$OUT/$GUI_SHOT_PREFIX-$1.png" 2>/dev/null || true; }
focus() {
  xdotool windowfocus "$WINDOW" 2>/dev/null || true
  sleep 0.2
}
key() {
  focus
  xdotool key "$1"
  sleep 0.5
}
# The pointer brought to X Y with a small move between (JUCE sees it enter
# the component before a press).
point_at() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousemove_relative 1 1
  sleep 0.1
  xdotool mousemove "$1" "$2"
}
# click_at X Y [BUTTON]
click_at() {
  focus
  point_at "$1" "$2"
  xdotool click "${3:-1}"
  sleep 0.5
}
alt_click() {
  focus
  point_at "$1" "$2"
  xdotool keydown alt click 1 keyup alt
  sleep 0.5
}
# drag X0 Y0 X1 Y1 [MODIFIER [shot NAME]]: a press, eight steps and a
# release; "shot NAME" takes a screenshot before the release.
drag() {
  focus
  point_at "$1" "$2"
  [ -n "${5:-}" ] && xdotool keydown "$5"
  xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
    sleep 0.08
  done
  [ "${6:-}" = shot ] && shot "$7"
  xdotool mouseup 1
  [ -n "${5:-}" ] && xdotool keyup "$5"
  sleep 0.6
}

# trim_drag X Y DX NAME: a clip's edge pressed at X Y and dragged DX points
# to the side, a screenshot NAME taken before the release. A loaded display
# can lose the press or the release on the way (CI saw trims leave the clip
# as it was, the engine never asked to resize it): the drag goes on once
# the trim's provisional edge shows, and the whole trim is given again when
# no resize reached the engine (the engine's log is written at once).
resizes_asked() { grep -c ' resizeClip$' "$WORK/app.log" || true; }
resized_since() { [ "$(resizes_asked)" -gt "$1" ]; }
trim_drag() {
  local try asked
  for try in 1 2 3; do
    asked=$(resizes_asked)
    focus
    point_at "$1" "$2"
    xdotool mousedown 1
    if GUI_WAIT_TRIES=100 wait_quietly showing clip.trimPreview; then
      for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $(($1 + $3 * i / 8)) "$2"
        sleep 0.08
      done
      shot "$4"
      xdotool mouseup 1
      sleep 0.6
      GUI_WAIT_TRIES=150 wait_quietly resized_since "$asked" && return 0
      echo "$GUI_NAME: no resize reached the engine 15 s after the trim at $1 $2; trimming again" >&2
    else
      xdotool mouseup 1
      echo "$GUI_NAME: no trim 10 s after the press at $1 $2; pressing again" >&2
    fi
    sleep 0.5
  done
  fail "three trims from $1 $2 reached no clip"
}

# menu_item X Y N: the context menu at a point, its Nth item clicked
# (dividers not counted). The menu is a window of its own in the probe's
# tree, its rows its children. A busy display can lose a right click that
# comes straight after a move (CI saw no menu in 5 s once): with no menu
# after 3 s the pointer is nudged and the click given again, and the menu
# has 10 s in all. Only a showing menu counts (menu_rows): a menu dismissed
# a moment ago can linger unseen.
menu_item() {
  click_at "$1" "$2" 3
  local row="" try
  for try in $(seq 1 100); do
    if [ "$try" = 30 ]; then
      echo "$GUI_NAME: no menu 3 s after the right click at $1 $2; clicking again" >&2
      focus
      xdotool mousemove "$1" "$2"
      sleep 0.2
      xdotool mousemove_relative 1 1
      sleep 0.2
      xdotool click 3
      sleep 0.5
    fi
    row=$(menu_row "$3" 2>/dev/null) && [ -n "$row" ] && break
    sleep 0.1
  done
  [ -n "$row" ] || fail "no context menu showed"
  [ "${4:-}" = shot ] && shot "$5"
  take_menu_row "$3"
}

# click_for_menu X Y WHAT [BUTTON]: the click at X Y that opens a menu
# (a menu button's, a combo box's, a right click's). A loaded display can
# lose the click (CI saw the lane's mode menu never open once): with no menu
# after 3 s the pointer is nudged and the click given again; then the menu
# has the usual time to show. Only a showing menu counts (menu_rows).
click_for_menu() {
  click_at "$1" "$2" "${4:-1}"
  if ! GUI_WAIT_TRIES=30 wait_quietly has_menu; then
    echo "$GUI_NAME: no $3 3 s after the click at $1 $2; clicking again" >&2
    focus
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool mousemove_relative 1 1
    sleep 0.2
    xdotool click "${4:-1}"
    sleep 0.5
  fi
  wait_for "$3" has_menu
}

# take_menu_row N: the showing menu's Nth row clicked, until the menu has
# gone (a click the loaded display gives before the menu has taken the
# pointer's row leaves it open).
take_menu_row() {
  local row try
  row=$(menu_row "$1" 2>/dev/null)
  [ -n "$row" ] || fail "no row $1 in the menu"
  read -r MX MY <<<"$row"
  xdotool mousemove "$MX" "$MY"
  sleep 0.3
  xdotool click 1
  sleep 0.5
  for try in $(seq 1 4); do
    has_menu 2>/dev/null || return 0
    echo "$GUI_NAME: the menu still shows after its row was clicked; clicking it again" >&2
    xdotool mousemove_relative 1 0
    sleep 0.3
    xdotool click 1
    sleep 0.5
  done
  ! has_menu 2>/dev/null || fail "the menu's row $1 did not take the click"
}

# menu_item_opens X Y N WHAT COMMAND...: the Nth item of the menu at a point
# chosen until COMMAND holds (a sheet it opens). A menu can also close
# before its row is clicked, when the loaded display hands the focus away a
# moment: then nothing was chosen, and after 10 s without WHAT the menu is
# opened again (three times in all). Only for items that open something:
# choosing one twice shows the same sheet.
menu_item_opens() {
  local x=$1 y=$2 n=$3 what=$4 round
  shift 4
  for round in 1 2 3; do
    menu_item "$x" "$y" "$n"
    GUI_WAIT_TRIES=100 wait_quietly "$@" && return 0
    echo "$GUI_NAME: no $what 10 s after its menu item; choosing it again" >&2
  done
  fail "waited in vain for $what"
}
