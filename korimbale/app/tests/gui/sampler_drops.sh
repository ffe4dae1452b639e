#!/usr/bin/env bash
# Files dropped on the sampler's window, and chosen in its "+" dialog, as
# they come from outside: a named pipe, a device, a folder, a text and a
# file too large, each named like a sound. The window answers throughout
# (the probe's questions are answered on the message thread), says on its
# information line why each was not added, and nothing of them is left in
# the session's Audio folder; a sound dropped plays from its copy there. A
# large sound shows the copy's progress in the main window, and its Cancel
# leaves nothing.
#   sampler_drops.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/sampler_common.sh"
gui_begin sampler_drops sampler-drops "$@"

sampler_session

# What comes from outside, each named like a sound.
DROP="$WORK/drop"
mkdir -p "$DROP"
mkfifo "$DROP/stream.wav"
ln -s /dev/zero "$DROP/zero.wav"
mkdir "$DROP/folder.wav"
echo "these are notes, not sound" >"$DROP/notes.wav"
# Past the 4 GB a sound file may have, taking no disk.
truncate -s 4294967297 "$DROP/huge.wav"
# Within it, and over the 32 MB whose copy shows its progress: copied with
# its progress shown, and cancelled. The copy waits at the test's gate after
# its first piece, so the Cancel lands while it runs on any disk.
large_sound "$DROP/long take.wav" $((48 * 1024 * 1024))
export KORIMBALE_UITEST_COPY_GATE="$WORK/copy-gate"
python3 - "$DROP/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 44100))) for i in range(44100)))
PY

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the session window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
open_sampler_window
shot window

# Each file from outside is refused, the window answering all the while.
# The named pipe first: it held the window for good when it was opened there.
for entry in "stream.wav|it is not a regular file" "zero.wav|it is not a regular file" "folder.wav|it is a folder" \
  "notes.wav|it does not open as sound" "huge.wav|more than the 4096 MB"; do
  name=${entry%%|*}
  why=${entry#*|}
  drop "$DROP/$name"
  answers || fail "the window did not answer after $name was dropped"
  wait_for "the sampler saying why $name was not added" sampler_says "Could not add $name: "
  sampler_says "$why" || fail "the sampler says \"$(sampler_texts | grep 'Could not add')\" of $name"
  [ -z "$(in_audio)" ] || fail "something of $name stays in the session's Audio folder: $(in_audio)"
done
alive || fail "the drops ended the program"
shot refused

# A large sound: its copy's progress with a Cancel in the main window,
# the sampler's window answering meanwhile; a cancelled copy leaves nothing.
drop "$DROP/long take.wav"
wait_for "the copy's progress" showing import.progress
# Held at the gate: its part under a hidden name of the program's own.
wait_for "the copy's part in the Audio folder" sh -c "ls -A '$AUDIO' 2>/dev/null | grep -q '^\.long take_temp'"
answers || fail "the window did not answer during the large copy"
shot progress
press import.cancel
wait_for "the end of the cancelled copy" hidden import.progress
wait_for "the sampler saying the copy was cancelled" sampler_says "Could not add long take.wav: "
[ -z "$(in_audio)" ] || fail "the cancelled copy left something: $(in_audio)"

# The "+" dialog's file goes the same way: a named pipe chosen there.
plus=$(sampler_button "+")
[ -n "$plus" ] || fail "no \"+\" in the sampler's window"
xdotool mousemove $plus
sleep 0.3
xdotool click 1
wait_for "the dialog \"Load Sample\"" sh -c "xdotool search --onlyvisible --name '^Load Sample\$' >/dev/null 2>&1"
DIALOG=$(xdotool search --onlyvisible --name '^Load Sample$' | head -n 1)
field=$(probe tree | python3 -c '
import json, sys
def walk(n):
    found = [n] if n.get("kind") == "textField" and n.get("showing") else []
    for c in n.get("children", []):
        found += walk(c)
    return found
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == "Load Sample":
        hits = walk(w)
        if hits:
            b = hits[-1]["bounds"]
            print(b["x"] + b["width"] // 2, b["y"] + b["height"] // 2)
        break')
[ -n "$field" ] || fail "no file name field in \"Load Sample\""
chosen_field() {
  probe tree | python3 -c '
import json, sys
def walk(n):
    found = [n] if n.get("kind") == "textField" and n.get("showing") else []
    for c in n.get("children", []):
        found += walk(c)
    return found
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == "Load Sample":
        hits = walk(w)
        print(hits[-1].get("text", "") if hits else "")
        break'
}
typed=""
for _ in 1 2 3; do
  xdotool windowfocus "$DIALOG" 2>/dev/null || true
  xdotool mousemove $field click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "$DROP/stream.wav"
  sleep 0.3
  typed=$(chosen_field)
  [ "$typed" = "$DROP/stream.wav" ] && break
done
[ "$typed" = "$DROP/stream.wav" ] || fail "the file name field of \"Load Sample\" holds \"$typed\""
shot chooser
key_until_closed "Load Sample" Return
answers || fail "the window did not answer after the named pipe was chosen"
wait_for "the sampler saying why the chosen pipe was not added" sampler_says "Could not add stream.wav: it is not a regular file"
[ -z "$(in_audio)" ] || fail "something of the chosen pipe stays: $(in_audio)"

# A sound dropped plays from its copy in the session's Audio folder.
drop "$DROP/tone.wav"
wait_for "the dropped sound in the sampler" sampler_says "File: tone "
wait_for "the sound's copy" cmp -s "$DROP/tone.wav" "$AUDIO/tone.wav"
[ "$(in_audio)" = "tone.wav|" ] || fail "the session's Audio folder holds $(in_audio)"
shot added
alive || fail "the program ended"
echo "sampler_drops: a named pipe, a device, a folder, a text and a file too large refused with the window answering, a large copy cancelled, the chooser's pipe refused, a sound added; screenshots in $OUT"
