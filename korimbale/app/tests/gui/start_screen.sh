#!/usr/bin/env bash
# Starts the built program on the X display with a private home, once with no
# sessions and once with two, takes a screenshot of the start screen each
# time and checks what a person would see there: the panel colours, the text
# of the version line, the rows.
#   start_screen.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
PROGRAM=$1
OUT=$2
mkdir -p "$OUT"

if [ -z "${DISPLAY:-}" ]; then
  echo "start_screen: no X display (scripts/test starts Xvfb for the gui tests)" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korimbale-gui.XXXXXX")
APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "start_screen: $*" >&2
  [ -f "$WORK/app.log" ] && tail -n 30 "$WORK/app.log" >&2
  exit 1
}

# The colour of one pixel of a screenshot as r,g,b.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

PROBE="$(cd "$(dirname "$0")/../../../.." && pwd)/scripts/uiprobe"
probe() { "$PROBE" "$APP_PID" "$@"; }
showing() { probe locate "$1" >/dev/null || fail "nothing showing with id or text \"$1\""; }
absent() { ! probe locate "$1" >/dev/null || fail "\"$1\" is showing"; }

# Starts the program in a fresh home, writes the screenshot $1 and runs the
# checks $2 while the program runs.
shoot() {
  local shot=$1 checks=$2
  export HOME="$WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$XDG_CONFIG_HOME" "$HOME/Music" "$HOME/Documents"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  printf 'XDG_MUSIC_DIR="$HOME/Music"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
  # A user past the first start: no onboarding sheet, no demo sessions
  # installed (onboarding.sh looks at those).
  mkdir -p "$XDG_CONFIG_HOME/Korimbale"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="%s.has_completed_onboarding" val="true"/>\n  <VALUE name="%s.has_installed_demo_sessions" val="true"/>\n</PROPERTIES>\n' \
    "${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}" "${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}" >"$XDG_CONFIG_HOME/Korimbale/settings.xml"

  "$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  local window=""
  for _ in $(seq 1 300); do
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended early"
    window=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Korimbale$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Korimbale within 30 s"
  for _ in $(seq 1 300); do
    grep -q "SessionBrowserView: onAppear called" "$WORK/app.log" && break
    sleep 0.1
  done
  grep -q "SessionBrowserView: onAppear called" "$WORK/app.log" || fail "the start screen did not appear"
  # Let the first paint and the session list settle.
  sleep 2
  import -window root "$shot" || fail "no screenshot"
  for _ in $(seq 1 300); do
    [ -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock" ] && break
    sleep 0.1
  done
  [ "$(stat -c %a "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock")" = 600 ] || fail "the probe socket is not the user's alone"
  "$checks"
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

expect_pixel() {
  local shot=$1 x=$2 y=$3 want=$4 what=$5
  local got
  got=$(pixel "$shot" "$x" "$y")
  [ "$got" = "$want" ] || fail "$what at $x,$y of $(basename "$shot") is $got, not $want"
}

common_checks() {
  for key in session.browser session.list uitest.openDefaultSession Korimbale "v $VERSION" \
    "Create New Session..." "Open Default Test Session" "Open Existing Session..."; do
    showing "$key"
  done
}
empty_checks() {
  common_checks
  showing "No Recent Sessions"
  showing "Create a new session or open an existing one to get started"
  probe tree | grep -q '"id":"session.row.' && fail "rows without sessions"
  true
}
rows_checks() {
  common_checks
  absent "No Recent Sessions"
  for key in "session.row.Morning Beat" "session.row.Untitled Session" "session.open.Morning Beat" "session.open.Untitled Session"; do
    showing "$key"
  done
  local first second
  first=$(probe locate "session.row.Morning Beat" | cut -d' ' -f2)
  second=$(probe locate "session.row.Untitled Session" | cut -d' ' -f2)
  [ "$first" -lt "$second" ] || fail "the newest session is not listed first"
  # "Open Default Test Session" prefers the session named "Untitled Session".
  probe press uitest.openDefaultSession >/dev/null || fail "the test-session button could not be pressed"
  for _ in $(seq 1 300); do
    probe locate session.window >/dev/null 2>&1 && break
    sleep 0.1
  done
  showing session.window
  local title
  title=$(probe find session.window.title | sed -n 's/^ *"text": "\(.*\)",$/\1/p')
  [ "$title" = "Untitled Session" ] || fail "the test session opened is \"$title\", not \"Untitled Session\""
}

VERSION=$(sed -n 's/^project(Korimbale VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../../../CMakeLists.txt")

# With no sessions: the empty state.
shoot "$OUT/start-screen-empty.png" empty_checks
[ -d "$HOME/Music/Korimbale/Sessions" ] || fail "the Sessions folder was not made in the Music folder"
expect_pixel "$OUT/start-screen-empty.png" 10 500 "40,40,40" "the left panel"
expect_pixel "$OUT/start-screen-empty.png" 1200 900 "50,50,50" "the list"

# With two sessions: their rows.
rm -rf "$WORK/home"
mkdir -p "$WORK/home/Music/Korimbale/Sessions"
echo '<EDIT/>' >"$WORK/home/Music/Korimbale/Sessions/Morning Beat.dravoedit"
echo '<EDIT/>' >"$WORK/home/Music/Korimbale/Sessions/Untitled Session.dravoedit"
touch -d '2025-03-07 21:05' "$WORK/home/Music/Korimbale/Sessions/Untitled Session.dravoedit"
shoot "$OUT/start-screen.png" rows_checks
expect_pixel "$OUT/start-screen.png" 10 500 "40,40,40" "the left panel"

colours=$(convert "$OUT/start-screen.png" -format %k info:)
[ "$colours" -gt 50 ] || fail "the screenshot has only $colours colours: nothing drawn?"
echo "start_screen: screenshots in $OUT"
