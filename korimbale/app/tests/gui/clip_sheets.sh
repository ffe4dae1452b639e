#!/usr/bin/env bash
# The two clip sheets on the X display, from the clip's context menu, over a
# fixture session with one clip of a generated song in A-B-A-B form at 10 s.
# "Analyze song structure": the engine's sections are shown, extracted to
# section markers (which the saved session holds where the clip sounds) and
# saved as a structure (the structures file holds it). "Separate stems to new
# audio tracks", with a user signed in (kept in the test keyring) and the
# stem-separation backend on a fake server on 127.0.0.1: the sheet shows its
# four rows, all chosen, and a click on a row unchooses it; vocals and drums
# separated become two new tracks whose clips start where the clip starts and
# last as long (the saved session holds them); then, with the bass stem
# answering 404, the alert names it, no track is added and no file is left.
# Screenshots of both sheets in each state in the build folder.
#   clip_sheets.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin clip_sheets clip-sheets "$@"
source "$(dirname "$0")/account_common.sh"
GUI_WAIT_TRIES=600

# The stem-separation backend: the tus upload, the split (it lists four
# stems) and the stems' files, 32 s at 8 kHz each. A file named in
# "$WORK/missing" answers 404. The split waits a moment, so the sheet's
# progress can be seen.
account_server_begin "the fake stem backend" <<'PY'
import io, json, math, os, sys, time, wave
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file = sys.argv[1], sys.argv[2]
missing_file = os.path.join(os.path.dirname(port_file), "missing")

def stem_wave(freq):
    buf = io.BytesIO()
    w = wave.open(buf, "wb")
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(int(8000 * math.sin(2 * math.pi * freq * i / 8000)).to_bytes(2, "little", signed=True) for i in range(8000 * 32)))
    w.close()
    return buf.getvalue()

files = {"vocals.wav": stem_wave(440), "drums.wav": stem_wave(60), "bass.wav": stem_wave(55), "music.wav": stem_wave(330)}
received = bytearray()
UPLOAD = "/korimbale/upload/audio/up-1"

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass

    def record(self):
        with open(log_file, "a") as log:
            log.write(self.command + " " + self.path + "\n")

    def send(self, status, body=b"", kind="application/json", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_POST(self):
        self.record()
        data = self.body()
        if self.path == "/korimbale/upload/audio/":
            # Each creation is a new upload: its offset starts at nothing.
            del received[:]
            self.send(201, headers=[("Location", UPLOAD), ("Tus-Resumable", "1.0.0")])
        elif self.path == "/korimbale/stem-split":
            time.sleep(1.5)
            base = "http://127.0.0.1:%d/files/" % self.server.server_address[1]
            stems = [{"stem_group": g, "s3_url": base + g + ".wav"} for g in ("vocals", "drums", "bass", "music")]
            self.send(200, json.dumps({"song_id": "song-1", "stems": stems}).encode())
        else:
            self.send(404, b"{}")

    def do_PATCH(self):
        self.record()
        received.extend(self.body())
        self.send(204, headers=[("Upload-Offset", str(len(received))), ("Tus-Resumable", "1.0.0")])

    def do_HEAD(self):
        self.record()
        self.send(200, headers=[("Upload-Offset", str(len(received)))])

    def do_GET(self):
        self.record()
        if self.path == UPLOAD:
            self.send(200, headers=[("Upload-S3-Path", "uploads/abab.wav"), ("Upload-Offset", str(len(received)))])
            return
        name = self.path[len("/files/"):] if self.path.startswith("/files/") else ""
        missing = open(missing_file).read().split() if os.path.exists(missing_file) else []
        if name in files and name not in missing:
            self.send(200, files[name], "audio/wav")
        else:
            self.send(404, b"not found", "text/plain")

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
PY
mkdir -p "$XDG_CONFIG_HOME/Korimbale"
printf '{"APIBaseURL": "%s"}\n' "$BASE" >"$XDG_CONFIG_HOME/Korimbale/properties.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true
keyring_user "person@example.org" "A Person"

mkdir -p "$HOME/Music/Korimbale/Sessions/Sheets/Audio"
SESSION="$HOME/Music/Korimbale/Sessions/Sheets.dravoedit"
AUDIO="$HOME/Music/Korimbale/Sessions/Sheets/Audio/abab.wav"
# Eight seconds of a low chord, eight of bright noise, twice over.
python3 - "$AUDIO" <<'PY'
import math, random, struct, sys, wave
rate = 22050
random.seed(7)
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
frames = bytearray()
for i in range(rate * 32):
    t = i / rate
    if int(t // 8) % 2 == 0:
        v = 0.3 * (math.sin(2 * math.pi * 110 * t) + math.sin(2 * math.pi * 138.6 * t) + math.sin(2 * math.pi * 164.8 * t))
    else:
        v = 0.5 * (random.random() * 2 - 1) * (1 if (i % 5512) < 2000 else 0.2)
    frames += struct.pack("<h", int(32767 * max(-1, min(1, v * 0.8))))
w.writeframes(bytes(frames)); w.close()
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="1001" name="Song">
    <AUDIOCLIP id="1002" name="ABAB" source="$AUDIO" start="10" length="32"/>
  </TRACK>
</EDIT>
XML

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the clip" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 1 ]"
wait_for "the assistant pane" showing session.assistantPane
"$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null || fail "no assistant pane toggle"
wait_for "the assistant pane to close" hidden session.assistantPane
sleep 1
CLIP=$(clip_at 0 10)
read -r CX CY CW CH <<<"$(bounds_of "clip.$CLIP")"
PX=$((CX + 40)); PY=$((CY + CH * 3 / 4))

# The analysis: the sheet opens analysing, then shows the sections.
menu_item "$PX" "$PY" 11 shot menu
wait_for "the song-structure sheet" sh -c "'$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"
# A short clip can be analysed before the shot: only a sheet still analysing is shown as such.
! showing songStructure.state 2>/dev/null || shot structure-analysing
wait_for "the sections" sh -c "'$PROBE' '$APP_PID' locate songStructure.sections >/dev/null 2>&1 || '$PROBE' '$APP_PID' locate songStructure.error >/dev/null 2>&1"
"$PROBE" "$APP_PID" locate songStructure.sections >/dev/null 2>&1 || fail "the analysis failed: $(text_of songStructure.error)"
sleep 0.5
shot structure-result
press songStructure.extract
wait_for "the markers extracted" sh -c "[ \"\$('$PROBE' '$APP_PID' find songStructure.extract | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"text\"])')\" = 'Extracted to section markers' ]"
press songStructure.saveStructure
wait_for "the name field" showing songStructure.nameField
[ "$(text_of songStructure.nameField)" = "ABAB" ] || fail "the name field holds \"$(text_of songStructure.nameField)\", not the clip's name"
sleep 0.3
shot structure-name
press songStructure.save
wait_for "the structure saved" sh -c "'$PROBE' '$APP_PID' locate songStructure.saved >/dev/null 2>&1"
shot structure-saved
press songStructure.close
wait_for "the sheet closed" sh -c "! '$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"

# The saved session holds the markers where the clip sounds, within it.
focus
xdotool key ctrl+s
markers_ok() {
  python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
marks = [(float(m.get("start", "0")), float(m.get("length", "0"))) for m in root.iter("MARKERCLIP")]
ok = len(marks) >= 2 and all(10 - 1e-3 <= s and s + l <= 42 + 1e-3 for s, l in marks) and min(s for s, _ in marks) < 10.5
sys.exit(0 if ok else 1)
PY
}
wait_for "the markers in the saved session" markers_ok
STRUCTURES="$XDG_DATA_HOME/Korimbale/saved_structures.json"
python3 - "$STRUCTURES" <<'PY' || fail "the structures file does not hold the structure"
import json, sys
s = json.load(open(sys.argv[1]))
assert len(s) == 1 and s[0]["name"] == "ABAB" and len(s[0]["sections"]) >= 2, s
assert s[0]["sections"][0]["startTime"] == 0, s
PY

# The stem sheet: four rows, all chosen; a click unchooses one.
menu_item_opens "$PX" "$PY" 10 "the stem sheet" sh -c "'$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"
for row in Vocals Drums Bass Others; do
  [ "$(value "separateStems.row.$row")" = selected ] || fail "$row is not chosen"
done
sleep 0.3
shot stems-rows
press separateStems.row.Bass
wait_for "Bass unchosen" sh -c "[ -z \"\$('$PROBE' '$APP_PID' find separateStems.row.Bass | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\", \"\"))')\" ]"
shot stems-unchosen
press separateStems.row.Others
wait_for "Others unchosen" sh -c "[ -z \"\$('$PROBE' '$APP_PID' find separateStems.row.Others | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\", \"\"))')\" ]"

# Vocals and drums separated: two new tracks, where the clip sounds.
press separateStems.separate
wait_for "the progress" showing separateStems.progress
sleep 0.3
shot stems-processing
wait_for "the stem sheet closed after placing" sh -c "! '$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"
grep -q "GET /files/vocals.wav" "$WORK/requests.log" && grep -q "GET /files/drums.wav" "$WORK/requests.log" ||
  fail "the chosen stems were not downloaded: $(cat "$WORK/requests.log")"
! grep -q "GET /files/bass.wav\|GET /files/music.wav" "$WORK/requests.log" || fail "a stem not chosen was downloaded"
clips_are() { [ "$(clip_count 2>/dev/null)" = "$1" ]; }
wait_for "the two stem clips" clips_are 3
sleep 0.5
shot stems-placed
focus
xdotool key ctrl+s
stems_ok() {
  python3 - "$SESSION" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
tracks = list(root.iter("TRACK"))
stems = [c for c in root.iter("AUDIOCLIP") if c.get("id") != "1002"]
names = sorted(c.get("source", "").rsplit("/", 1)[-1] for c in stems)
ok = len(tracks) == 3 and names == ["ABAB_drums.wav", "ABAB_vocals.wav"]
ok = ok and all(abs(float(c.get("start", "0")) - 10) < 1e-3 and abs(float(c.get("length", "0")) - 32) < 1e-2
                and abs(float(c.get("offset", "0"))) < 1e-3 for c in stems)
sys.exit(0 if ok else 1)
PY
}
wait_for "the stem tracks at the clip in the saved session" stems_ok
AUDIO_DIR=$(dirname "$AUDIO")
[ "$(ls -A "$AUDIO_DIR" | sort | tr '\n' ' ')" = "ABAB_drums.wav ABAB_vocals.wav abab.wav " ] ||
  fail "the session's audio folder holds: $(ls -A "$AUDIO_DIR")"

# The bass stem answers 404: the alert names it, nothing is placed, nothing is left.
echo bass.wav >"$WORK/missing"
menu_item_opens "$PX" "$PY" 10 "the stem sheet again" sh -c "'$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"
press separateStems.row.Others
wait_for "Others unchosen" sh -c "[ -z \"\$('$PROBE' '$APP_PID' find separateStems.row.Others | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\", \"\"))')\" ]"
press separateStems.separate
alert_showing() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
sys.exit(0 if any(w.get("text") == "Stem Separation Failed" and w.get("showing") for w in json.load(sys.stdin)["windows"]) else 1)'
}
wait_for "the alert" alert_showing
grep -q "Stem separation failed: Bass: HTTP error: 404" "$WORK/app.log" || fail "the failure does not name the bass stem and its 404"
sleep 0.3
shot stems-failed
# Return to the alert's own window, again if a busy machine had not given it the keys yet.
key_until_closed "Stem Separation Failed" Return
wait_for "the alert dismissed" sh -c "! '$PROBE' '$APP_PID' tree | grep -q '\"Stem Separation Failed\"'"
wait_for "the rows again" showing separateStems.row.Vocals
sleep 0.3
shot stems-rows-again
[ "$(clip_count)" = 3 ] || fail "the failed run changed the clips: $(clip_count)"
[ "$(ls -A "$AUDIO_DIR" | sort | tr '\n' ' ')" = "ABAB_drums.wav ABAB_vocals.wav abab.wav " ] ||
  fail "the failed run left files: $(ls -A "$AUDIO_DIR")"
press separateStems.cancel
wait_for "the stem sheet closed" sh -c "! '$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "clip_sheets: the analysis, its markers and saved structure, the stems placed at the clip and the failed stem's alert checked; screenshots in $OUT"
