#!/usr/bin/env bash
# The program ended while a sound dropped on the sampler is copied into the
# session (4 GB that take no disk: a sound's header, then a sparse file of
# silence): by a SIGTERM, by Ctrl+Q, by Ctrl+W, which closes the session
# (then Ctrl+Q on the start screen), and by the window's close under a
# window manager. Each ends the copy: nothing of it stays in the session's
# Audio folder, and nothing of the program's in the temporary folder (the
# plug-in host's folder of LV2 files) once the program has ended; the
# status is 0. A copy that a kill cut short is removed when the session is
# opened next. The files a person keeps in the Audio folder stay
# throughout, and so does someone else's file in the temporary folder. The
# copy waits at the test's gate after its first piece, so each end comes
# while it runs, whatever the disk's speed.
#   quit_during_copy.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/sampler_common.sh"
gui_begin quit_during_copy quit-during-copy "$@"

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
echo kept >"$TMPDIR/someone-elses.txt"
left() { ls -A "$TMPDIR" | grep -v '^someone-elses\.txt$' || true; }
put_something() { [ -n "$(left)" ]; }
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

sampler_session
mkdir -p "$AUDIO"
echo "a take of mine" >"$AUDIO/mine.wav"
echo "my notes" >"$AUDIO/.notes"
PERSONS="$(printf '.notes\nmine.wav\n')"
# Only what the person put there.
audio_is_persons() { [ "$(ls -A "$AUDIO" | LC_ALL=C sort)" = "$PERSONS" ]; }
copy_part() { ls -A "$AUDIO" 2>/dev/null | grep -q '^\.long take_temp'; }

mkdir -p "$WORK/drop"
# The most a sound may hold. A copy is begun only with room for it and
# 256 MB more on the disk, though only its first piece is written here.
large_sound "$WORK/drop/long take.wav" 4294967296
# Never opened: every large copy waits at it.
export KORIMBALE_UITEST_COPY_GATE="$WORK/copy-gate"

# start: the program on the session, its Audio folder as the person left it.
start() {
  "$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the session window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the plug-in host's files in the temporary folder" put_something
  open_sampler_window
  audio_is_persons || fail "the session's Audio folder holds $(in_audio) as the session opens"
}

# copying: the large sound dropped on the sampler, its copy under way.
copying() {
  drop "$WORK/drop/long take.wav"
  wait_for "the copy's progress" showing import.progress
  wait_for "the copy's part in the Audio folder" copy_part
}

# ends HOW: the program has ended with status 0, and left nothing.
ends() {
  wait_for "the program to end on $1" ended
  local rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" = 0 ] || fail "$1 ended the program with status $rc"
  audio_is_persons || fail "left in the session's Audio folder after $1: $(in_audio)"
  [ -z "$(left)" ] || fail "left in the temporary folder after $1: $(left | tr '\n' ' ')"
  [ "$(cat "$TMPDIR/someone-elses.txt")" = kept ] || fail "someone else's file went after $1"
}

start
copying
shot copying
kill -TERM "$APP_PID"
ends "a SIGTERM during the copy"
grep -q "SIGTERM: quitting" "$WORK/app.log" || fail "the program did not say it quit on SIGTERM"

start
copying
key ctrl+q
ends "Ctrl+Q during the copy"

start
copying
key ctrl+w
wait_for "the start screen" showing session.browser
audio_is_persons || fail "left in the session's Audio folder after Ctrl+W during the copy: $(in_audio)"
shot closed
key ctrl+q
ends "Ctrl+W during the copy, then Ctrl+Q"

# A kill leaves the copy's part (and the plug-in host's folder, which no
# one can take then); the session's next open removes the part.
start
copying
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
copy_part || fail "the kill left no part of the copy to find: $(in_audio)"
rm -rf "${TMPDIR:?}"/*/ 2>/dev/null || true
[ -z "$(left)" ] || fail "the killed program left files in the temporary folder: $(left | tr '\n' ' ')"
start
shot reopened
key ctrl+q
ends "Ctrl+Q after the session opened again"

# The window's close, through a window manager.
start_window_manager
start
copying
wmctrl -i -c "$(printf '0x%08x' "$WINDOW")"
ends "the window's close during the copy"

echo "quit_during_copy: a SIGTERM, Ctrl+Q, Ctrl+W and the window's close during a copy left nothing in the session's Audio folder or the temporary folder, and the next open removed what a kill left; screenshots in $OUT"
