#!/usr/bin/env bash
# A SIGTERM while the assistant's stem separation runs, once while it waits
# for its split and once while a stem downloads: the program quits (status
# 0) and what it put in the temporary folder (the plug-in host's folder of
# LV2 files, made as the engine starts) goes with it, the engine ended on
# that way out too. A user signed in (kept in the test keyring); the
# backend's agent, on a fake server on 127.0.0.1, asks to separate the stems
# of the session's one clip. The temporary folder is the test's own; a file
# someone else keeps there stays. A screenshot of each in the build folder.
#   stem_separation_quit.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin stem_separation_quit stem-separation-quit "$@"
source "$(dirname "$0")/assistant_common.sh"

cat >"$WORK/script.json" <<'JSON'
{"agent": [{"match": "separate", "calls": [["separate_stems", {"clipId": "1002"}]], "output": "The stems are on their way."}]}
JSON
assistant_begin "$WORK/script.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
echo kept >"$TMPDIR/someone-elses.txt"
left() { ls -A "$TMPDIR" | grep -v '^someone-elses\.txt$' || true; }
put_something() { [ -n "$(left)" ]; }
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
# The backend holds the separation at its split or at its stem's download.
reached() {
  case "$1" in
    split) grep -q '"POST /korimbale/stem-split"' "$WORK/requests.log.stems" 2>/dev/null ;;
    download) grep -q '"GET /files/' "$WORK/requests.log.stems" 2>/dev/null ;;
  esac
}

# One clip of four seconds on one track.
SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Song/Audio"
SESSION="$SESSIONS/Song.dravoedit"
AUDIO="$SESSIONS/Song/Audio/take.wav"
python3 - "$AUDIO" <<'PY'
import math, struct, sys, wave
rate = 22050
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 220 * i / rate))) for i in range(rate * 4)))
w.close()
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1001" name="Song">
    <AUDIOCLIP id="1002" name="Take" source="$AUDIO" start="0" length="4"/>
  </TRACK>
</EDIT>
XML

# separate HOLD: the program started on the session, the separation asked
# for; the backend holds it as HOLD says ("none": it runs through).
separate() {
  echo "$1" >"$WORK/requests.log.hold"
  rm -f "$WORK/requests.log.stems"
  "$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  window_sized 1400 800
  wait_for "the plug-in host's files in the temporary folder" put_something
  wait_for "the clip" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 1 ]"
  assistant_open
  send_request "separate the stems of the take"
}

# sigterm WHEN: a SIGTERM; the program quits with status 0 and leaves
# nothing of its own in the temporary folder.
sigterm() {
  kill -TERM "$APP_PID"
  wait_for "the program to end on SIGTERM" ended
  local rc=0
  wait "$APP_PID" || rc=$?
  APP_PID=""
  [ "$rc" = 0 ] || fail "SIGTERM $1 ended the program with status $rc"
  grep -q "SIGTERM: quitting" "$WORK/app.log" || fail "the program did not say it quit on SIGTERM"
  [ -z "$(left)" ] || fail "left in the temporary folder after a SIGTERM $1: $(left | tr '\n' ' '; find "$TMPDIR" -mindepth 1 | sed "s|^$TMPDIR/||" | tr '\n' ' ')"
  [ "$(cat "$TMPDIR/someone-elses.txt")" = kept ] || fail "someone else's file went"
}

# quit_while HOLD: the separation held there, then a SIGTERM.
quit_while() {
  separate "$1"
  wait_for "the separation at its $1" reached "$1"
  sleep 0.5
  shot "$1"
  sigterm "during the $1"
}

# The track headers of the engine's tracks (the master's is not counted).
tracks_shown() { "$PROBE" "$APP_PID" tree 2>/dev/null | grep -o '"id": "track\.sidebar\.[0-9]*"' | sort -u | wc -l; }
has_stem_track() { [ "$(tracks_shown)" -ge 2 ]; }

quit_while split
quit_while download

# A separation that ran through: its stem on a track of its own, then a
# SIGTERM; nothing of the separation stays in the temporary folder either.
separate none
wait_for "the stem's track" has_stem_track
shot separated
sigterm "after the separation"

echo "stem_separation_quit: a SIGTERM during the stem separation's split or download, or after it ran through, leaves nothing of the program's in the temporary folder"
