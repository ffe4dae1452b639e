#!/usr/bin/env bash
# Drives the built program through the real dialogs on the X display, with a
# private home: a new session gets a sound through "Import Audio..." (a
# large one shows its progress and is cancelled, a named pipe is refused
# with a notice), its mix is rendered with "Export Audio..." (the dialog
# saying what it exports), it is packed with "Export Session...", closed, and the package is brought back
# with "Import Session..." from the File menu; the files on disk are checked
# after each step. Where to click comes from the program's test probe.
#   session_packages.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin session_packages session-packages "$@"

SESSIONS="$HOME/Music/Korimbale/Sessions"

# Two seconds of a 440 Hz tone.
mkdir -p "$WORK/sounds"
python3 - "$WORK/sounds/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 44100))) for i in range(88200)))
PY

click() {
  press_at "$1" "$2"
  sleep 1
}
keys() {
  xdotool windowfocus "$WINDOW" 2>/dev/null || true
  sleep 0.2
  xdotool key "$1"
  sleep 1
}
# The centre of the first showing component of a kind (and text prefix) in
# the window of this title, from the probe.
in_dialog() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
title, kind, prefix, which = sys.argv[1:5]
def walk(n):
    found = [n] if n.get("kind") == kind and n.get("showing") and n.get("text", "").startswith(prefix) else []
    for c in n.get("children", []):
        found += walk(c)
    return found
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == title:
        hits = walk(w)
        if hits:
            b = hits[int(which)]["bounds"]
            top = sys.argv[5] == "top" if len(sys.argv) > 5 else False
            print(b["x"] + b["width"] // 2, b["y"] + (10 if top else b["height"] // 2))
        break
' "$@"
}
wait_dialog() {
  wait_for "the dialog \"$1\"" sh -c "xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1"
  xdotool windowfocus "$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)" 2>/dev/null || true
  sleep 0.5
}
# A file dialog of this title given a full path in its file name field (or
# taking what it offers); the first Return goes to the folder, the second
# takes the file.
choose_file() {
  wait_dialog "$1"
  if [ -n "$2" ]; then
    local field typed=""
    field=$(in_dialog "$1" textField "" -1)
    [ -n "$field" ] || fail "no file name field in \"$1\""
    # Typing into a dialog that has not taken the keyboard yet is lost on a
    # busy display: typed again until the field holds the path.
    for _ in 1 2 3; do
      xdotool mousemove $field click 1
      sleep 0.3
      xdotool key ctrl+a
      xdotool type --delay 20 "$2"
      sleep 0.3
      typed=$(dialog_field_text "$1")
      [ "$typed" = "$2" ] && break
    done
    [ "$typed" = "$2" ] || fail "the file name field of \"$1\" holds \"$typed\", not \"$2\""
    xdotool key Return
    sleep 0.5
  fi
  confirm_dialog "$1"
}
# The text of the last text field of the dialog of this title.
dialog_field_text() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
def walk(n):
    found = [n] if n.get("kind") == "textField" and n.get("showing") else []
    for c in n.get("children", []):
        found += walk(c)
    return found
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == sys.argv[1]:
        hits = walk(w)
        print(hits[-1].get("text", "") if hits else "")
        break
' "$1"
}
# The dialog's Save or Open button clicked, as a person would, until the
# dialog closes: a Return key can reach a dialog before it has the keyboard.
confirm_dialog() {
  local button
  for _ in 1 2 3; do
    button=$(in_dialog "$1" button Save 0)
    [ -n "$button" ] || button=$(in_dialog "$1" button Open 0)
    [ -n "$button" ] || fail "no Save or Open button in \"$1\""
    xdotool mousemove $button click 1
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || { sleep 1; return 0; }
      sleep 0.1
    done
  done
  fail "the dialog \"$1\" did not close"
}
# A dialog that takes several files has no field to type into: the folder
# goes into its path box, and the first file listed is double-clicked.
choose_first_file_in() {
  wait_dialog "$1"
  local box row
  box=$(in_dialog "$1" label / 0)
  [ -n "$box" ] || fail "no folder box in \"$1\""
  xdotool mousemove $box click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
  xdotool key Return
  sleep 1
  row=$(in_dialog "$1" list "" 0 top)
  [ -n "$row" ] || fail "no file list in \"$1\""
  xdotool mousemove $row click --repeat 2 --delay 80 1
  sleep 1
}
window_title() { "$PROBE" "$APP_PID" find session.window.title 2>/dev/null | grep -q "\"text\": \"$1\""; }

# Large copies wait at this gate, which the test never opens.
export KORIMBALE_UITEST_COPY_GATE="$WORK/copy-gate"
"$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
sleep 2

# A new session, and the tone imported into it (Ctrl+O).
click $(where "Create New Session...")
choose_file "Create New Session" ""
wait_for "the save of the new session" grep -q "created and saved successfully" "$WORK/app.log"
keys ctrl+o
choose_first_file_in "Import Audio" "$WORK/sounds"
# The copy becomes the file only once it is whole.
wait_for "the imported sound, the same as the file chosen" cmp -s "$WORK/sounds/tone.wav" "$SESSIONS/Untitled Session/Audio/tone.wav"

# A copy of more than 32 MB shows its progress with a Cancel, and a
# cancelled one leaves nothing of itself (48 MB that take no disk: a sound's
# header, then a sparse file of silence; zeros alone are refused as no
# sound). The copy waits at the test's gate after its first piece, so the
# Cancel lands while it runs on any disk.
mkdir -p "$WORK/large"
python3 - "$WORK/large/long take.wav" <<'PY'
import struct, sys
size = 48 * 1024 ** 2
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", size - 8) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16))
    f.write(b"data" + struct.pack("<I", size - 44))
PY
truncate -s 48M "$WORK/large/long take.wav"
keys ctrl+o
choose_first_file_in "Import Audio" "$WORK/large"
wait_for "the import's progress" showing import.progress
wait_for "the copy's part, held at the gate" sh -c "ls -A '$SESSIONS/Untitled Session/Audio' | grep -q '^\.long take_temp'"
import -window root "$OUT/import-progress.png"
press import.cancel
wait_for "the end of the cancelled import" hidden import.progress
sleep 1
ls -A "$SESSIONS/Untitled Session/Audio" | grep -q "long take" && fail "the cancelled import left a file: $(ls -A "$SESSIONS/Untitled Session/Audio")"
rm -f "$WORK/large/long take.wav"

# A named pipe is not read: the person is told which file, and why.
mkdir -p "$WORK/pipe"
mkfifo "$WORK/pipe/stream.wav"
keys ctrl+o
choose_first_file_in "Import Audio" "$WORK/pipe"
wait_for "the notice of the file not imported" "$PROBE" "$APP_PID" locate "Some files were not imported"
sleep 0.5
import -window root "$OUT/import-refused.png"
xdotool key Return
sleep 1
[ "$(ls -A "$SESSIONS/Untitled Session/Audio")" = "tone.wav" ] || fail "the refused import left something: $(ls -A "$SESSIONS/Untitled Session/Audio")"

# Ctrl+E: the export dialog says what it exports, the range in it: no loop
# range was chosen, so the whole song, the two seconds of the tone (not the
# new session's four bars), and that is what the file holds.
keys ctrl+e
wait_dialog "Export Audio"
said=$(value export.dialog)
case "$said" in
  "Export the selected loop range as an audio file. No loop range is set: the whole song is exported (0:00.0 to 0:02.0).") ;;
  *) fail "the export dialog says \"$said\"" ;;
esac
import -window root "$OUT/export-dialog.png"
MIX="$WORK/Whole Song.wav"
choose_file "Export Audio" "$MIX"
wait_for "the message that the mix was written" "$PROBE" "$APP_PID" locate "Export Complete"
sleep 0.5
xdotool key Return
sleep 1
[ -f "$MIX" ] || fail "no mix at $MIX"
seconds=$(soxi -D "$MIX" 2>"$WORK/soxi.log") || fail "sox cannot read the mix: $(cat "$WORK/soxi.log")"
python3 -c "import sys; sys.exit(0 if abs(float('$seconds') - 2.0) < 0.01 else 1)" || fail "the mix lasts $seconds s, not the song's 2 s"
grep -qi warn "$WORK/soxi.log" && fail "sox warns about the mix's header: $(cat "$WORK/soxi.log")"

# Packed with Ctrl+Shift+E: the session is saved first, then the package written.
keys ctrl+shift+e
PACKAGE="$WORK/Exported Song.dravopack"
choose_file "Export Session Package" "$PACKAGE"
wait_for "the message that the package was written" "$PROBE" "$APP_PID" locate "Export Complete"
sleep 0.5
import -window root "$OUT/package-exported.png"
xdotool key Return
sleep 1
[ -f "$PACKAGE" ] || fail "no package at $PACKAGE"
python3 - "$PACKAGE" <<'PY' || fail "the package does not hold the session and its sound"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = set(z.namelist())
assert {"manifest.json", "session.dravoedit", "Audio/tone.wav"} <= names, names
xml = z.read("session.dravoedit").decode("utf-8")
assert 'source="Audio/tone.wav"' in xml, "the sound is not referred to inside the package"
PY

# Closed, then brought back from the start screen's File menu.
keys ctrl+w
wait_for "the start screen" "$PROBE" "$APP_PID" locate "Create New Session..."
bar=$("$PROBE" "$APP_PID" find mainMenu.bar) || fail "no menu bar"
read -r bx by bh < <(python3 -c 'import json,sys; b=json.loads(sys.argv[1])["bounds"]; print(b["x"], b["y"], b["height"])' "$bar")
click $((bx + 18)) $((by + bh / 2))
# The first item the keys reach on the start screen is the one enabled there.
xdotool key Down
sleep 0.2
xdotool key Return
choose_file "Import Session Package" "$PACKAGE"
wait_for "the imported session" test -f "$SESSIONS/Untitled Session 2.dravoedit"
wait_for "the imported session in the window" window_title "Untitled Session 2"
cmp -s "$WORK/sounds/tone.wav" "$SESSIONS/Untitled Session 2/Audio/tone.wav" || fail "the imported sound differs from the one packed"
grep -q "source=\"$SESSIONS/Untitled Session 2/Audio/tone.wav\"" "$SESSIONS/Untitled Session 2.dravoedit" || fail "the imported session does not point at its own audio"
ls -A "$SESSIONS" | grep -q '^\.' && fail "something hidden was left in Sessions: $(ls -A "$SESSIONS")"
sleep 1
import -window root "$OUT/package-imported.png"

# A package that is no zip is refused with the reason, and nothing appears.
echo "not a zip" >"$WORK/broken.dravopack"
"$PROGRAM" "$WORK/broken.dravopack" >"$WORK/second.log" 2>&1 || fail "the second start failed"
wait_for "the refusal" "$PROBE" "$APP_PID" locate "Import Failed"
sleep 0.5
import -window root "$OUT/package-refused.png"
[ "$(ls "$SESSIONS" | grep -c '\.dravoedit$')" = 2 ] || fail "a refused package left a session behind: $(ls "$SESSIONS")"
xdotool key Return
sleep 1

# Ctrl+, twice: one settings window, at the audio section.
keys ctrl+comma
wait_for "the settings window" sh -c "xdotool search --onlyvisible --name '^Settings\$' >/dev/null 2>&1"
keys ctrl+comma
sleep 1
count=$("$PROBE" "$APP_PID" tree | python3 -c 'import json,sys; print(sum(1 for w in json.load(sys.stdin)["windows"] if w.get("text") == "Settings"))')
[ "$count" = 1 ] || fail "$count settings windows"
showing settings.audio || fail "the settings window does not show the audio section"
import -window root "$OUT/settings-window.png"
echo "session_packages: audio import (a cancelled one and a refused one too), the mix export, package export and import through the menu, a refused package and the one settings window worked"
