#!/usr/bin/env bash
# A SIGTERM while the program opens a session of 10,000 tracks, each sending
# to a bus of its own (more than the engine keeps), given on its command
# line: once the engine holds the session, while the window makes its
# headers, lanes and strips for it. The program ends within fifteen seconds of
# the signal (waited for by its process, not by a pause), with status 0,
# says that it quit on SIGTERM, leaves nothing of its own in the temporary
# folder (the plug-in host's folder of LV2 files), and leaves the session's
# file as it was. Without and with a window manager.
#   sigterm_during_open.sh PROGRAM SCREENSHOT_FOLDER [nowm|wm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin sigterm_during_open "sigterm-during-open-${3:-nowm}" "$1" "$2"
MODE=${3:-nowm}

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
echo kept >"$TMPDIR/someone-elses.txt"
left() { ls -A "$TMPDIR" | grep -v '^someone-elses\.txt$' || true; }
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
engine_holds_it() { grep -q "Session loaded successfully from session file" "$WORK/app.log" 2>/dev/null; }

# The session, as the engine writes one (the mix stages each track gets as
# it opens left out).
SESSION="$HOME/Music/Korimbale/Sessions/Ten Thousand.dravoedit"
python3 - "$SESSION" <<'PY'
import sys
tracks = 10000
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<EDIT projectID="1528717225/1" appVersion="ZorviEngine" nextID="%d">\n' % (1100 + tracks))
    f.write('  <TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" curve="0.0"/>'
            '<TIMESIG startBeat="0" numerator="4" denominator="4"/></TEMPOSEQUENCE>\n')
    f.write('  <MASTERVOLUME><PLUGIN type="volume" enabled="1" id="1001"/></MASTERVOLUME>\n')
    f.write('  <TEMPOTRACK name="Tempo" id="1002"/>\n  <MASTERTRACK name="Master" id="1003"/>\n')
    for i in range(tracks):
        f.write('  <TRACK name="Track %d" id="%d" busOutput="Bus of track %d"/>\n' % (i + 1, 1100 + i, i + 1))
    f.write('</EDIT>\n')
PY
BEFORE=$(sha256sum "$SESSION")

[ "$MODE" = wm ] && start_window_manager

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# Reading and loading the file takes a while on a busy machine: tries enough for it.
GUI_WAIT_TRIES=1800 wait_for "the engine to hold the session" engine_holds_it
shot opening
kill -TERM "$APP_PID"
SENT=$(date +%s%N)

# Fifteen seconds, room for a busy machine: the window's set-up of such a
# session alone took half a minute, and the signal waited for it.
GUI_WAIT_TRIES=150 wait_quietly ended || {
  shot still-running
  fail "the program still ran 15 s after the SIGTERM during the open"
}
echo "sigterm_during_open ($MODE): ended $(((($(date +%s%N) - SENT) / 1000000))) ms after the SIGTERM"
rc=0
wait "$APP_PID" || rc=$?
APP_PID=""
[ "$rc" = 0 ] || fail "the SIGTERM during the open ended the program with status $rc"
grep -q "SIGTERM: quitting" "$WORK/app.log" || fail "the program did not say it quit on SIGTERM"
[ -z "$(left)" ] || fail "left in the temporary folder after the SIGTERM during the open: $(left | tr '\n' ' ')"
[ "$(cat "$TMPDIR/someone-elses.txt")" = kept ] || fail "someone else's file went"
[ "$(sha256sum "$SESSION")" = "$BEFORE" ] || fail "the session's file changed"

echo "sigterm_during_open ($MODE): a SIGTERM while a session of 10,000 tracks opened ended the program within 15 s, status 0, nothing left in the temporary folder; screenshots in $OUT"
