#!/usr/bin/env bash
# What the program puts in the temporary folder (the plug-in host's folder of
# LV2 files, made as the engine starts) goes when the program ends: by a
# SIGTERM, which quits the way the Quit command does, and by the Quit command
# itself. The temporary folder is the test's own; a file someone else keeps
# there stays.
#   temporary_files.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin temporary_files temporary-files "$@"

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
echo kept >"$TMPDIR/someone-elses.txt"

left() { ls -A "$TMPDIR" | grep -v '^someone-elses\.txt$' || true; }
put_something() { [ -n "$(left)" ]; }
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

start() {
  "$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the start screen" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the plug-in host's files in the temporary folder" put_something
}

# ends HOW: waits for the program to end and checks its status and what it left.
ends() {
  wait_for "the program to end on $1" ended
  local rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" = 0 ] || fail "$1 ended the program with status $rc"
  [ -z "$(left)" ] || fail "left in the temporary folder after $1: $(left | tr '\n' ' ')"
  [ "$(cat "$TMPDIR/someone-elses.txt")" = kept ] || fail "someone else's file went after $1"
}

start
kill -TERM "$APP_PID"
ends "SIGTERM"
grep -q "SIGTERM: quitting" "$WORK/app.log" || fail "the program did not say it quit on SIGTERM"

start
xdotool windowfocus "$WINDOW" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+q
ends "its Quit command"

echo "temporary_files: nothing of the program's stays in the temporary folder after a SIGTERM or a quit"
