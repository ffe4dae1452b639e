# What the GUI scripts of the sampler's drops share, sourced after common.sh
# and gui_begin:
#   sampler_session              the session "Sampler" in the private home: one
#                                MIDI track (TRACK) with the sampler (SAMPLER),
#                                its Audio folder in AUDIO
#   open_sampler_window          the sampler's window, from its slot in the
#                                mixer's strip of the running program
#   drop FILE...                 the files dropped on the middle of the
#                                sampler's window
#   large_sound FILE BYTES       a sound of that size that takes no disk: a
#                                sound's header, then a sparse file of silence
# sampler_says TEXT and sampler_button TEXT read the sampler's window,
# in_audio lists the session's Audio folder ("a|b|"), answers tells whether
# the program answers the probe.

sampler_session() {
  SESSIONS="$HOME/Music/Korimbale/Sessions"
  SESSION="$SESSIONS/Sampler.dravoedit"
  cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Pads" tags="midi">
    <PLUGIN type="sampler" id="1011"/>
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
</EDIT>
XML
  AUDIO="$SESSIONS/Sampler/Audio"
  TRACK=1001
  SAMPLER=1011
}

# large_sound FILE BYTES: a WAV header that claims BYTES, the rest a hole.
large_sound() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
size = int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", size - 8) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16))
    f.write(b"data" + struct.pack("<I", size - 44))
PY
  truncate -s "$2" "$1"
}

probe() { "$PROBE" "$APP_PID" "$@"; }
alive() { kill -0 "$APP_PID" 2>/dev/null; }
# The sampler window's bounds, "x y width height", while it shows.
sampler_window() {
  probe tree | python3 -c '
import json, sys
for w in json.load(sys.stdin)["windows"]:
    if w["id"] == "plugin.window.'"$SAMPLER"'" and w.get("showing"):
        b = w["bounds"]
        print(b["x"], b["y"], b["width"], b["height"])'
}
sampler_open() { [ -n "$(sampler_window 2>/dev/null)" ]; }
# The texts of the sampler window's labels, one a line.
sampler_texts() {
  probe tree | python3 -c '
import json, sys
def walk(n):
    if n.get("kind") == "label" and n.get("text"):
        print(n["text"])
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    if w["id"] == "plugin.window.'"$SAMPLER"'":
        walk(w)'
}
sampler_says() { sampler_texts 2>/dev/null | grep -qF "$1"; }
# The middle of the sampler window's button of that text, "x y".
sampler_button() {
  probe tree | python3 -c '
import json, sys
def walk(n):
    if n.get("kind") == "button" and n.get("text") == sys.argv[1] and n.get("showing"):
        b = n["bounds"]
        print(b["x"] + b["width"] // 2, b["y"] + b["height"] // 2)
        sys.exit(0)
    for c in n.get("children", []):
        walk(c)
for w in json.load(sys.stdin)["windows"]:
    if w["id"] == "plugin.window.'"$SAMPLER"'":
        walk(w)' "$1"
}
# The window answers: the probe's question is answered on the message
# thread (within its 5 s) and the answer is the window's tree.
answers() { probe tree 2>/dev/null | grep -q '"windows"'; }
in_audio() { ls -A "$AUDIO" 2>/dev/null | tr '\n' '|'; }
# drop FILE...: the files dropped on the middle of the sampler's window.
drop() {
  local x y w h
  read -r x y w h <<<"$(sampler_window)"
  probe drop $((x + w / 2)) $((y + h / 2)) "$@" >/dev/null || fail "the sampler's window did not take the drop of $*"
}

# The sampler's window, from its slot in the mixer's strip (the program
# running on the session, its window in WINDOW).
open_sampler_window() {
  wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.$TRACK\"'"
  press transport.mixViewButton
  wait_for "the plug-in slots of the strip" showing "mixer.pluginSlots.$TRACK"
  wait_for "the sampler in the strip" sh -c "'$PROBE' '$APP_PID' find mixer.pluginSlots.$TRACK | grep -q Sampler"
  sleep 1
  local sx sy sw sh
  read -r sx sy sw sh <<<"$(bounds_of "mixer.pluginSlots.$TRACK")"
  focus
  xdotool mousemove $((sx + sw / 2)) $((sy + 6 + 12))
  sleep 0.3
  xdotool click 1
  wait_for "the sampler's window" sampler_open
}
