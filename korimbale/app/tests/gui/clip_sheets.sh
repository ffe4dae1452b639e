#!/usr/bin/env bash
# The two clip sheets on the X display, from the clip's context menu, over a
# fixture session with one clip of a generated song in A-B-A-B form at 10 s.
# "Analyze song structure": the engine's sections are shown, extracted to
# section markers (which the saved session holds where the clip sounds) and
# saved as a structure (the structures file holds it). "Separate stems to new
# audio tracks": the sheet shows its four rows, all chosen, and a click on a
# row unchooses it. Screenshots of both sheets in the build folder.
#   clip_sheets.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin clip_sheets clip-sheets "$@"
GUI_WAIT_TRIES=600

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
MX=$((CX + 40)); MY=$((CY + CH * 3 / 4))

# The analysis: the sheet opens analysing, then shows the sections.
menu_item "$MX" "$MY" 11 shot menu
wait_for "the song-structure sheet" sh -c "'$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"
shot structure-analysing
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
menu_item "$MX" "$MY" 10
wait_for "the stem sheet" sh -c "'$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"
for row in Vocals Drums Bass Others; do
  [ "$(value "separateStems.row.$row")" = selected ] || fail "$row is not chosen"
done
sleep 0.3
shot stems-rows
press separateStems.row.Bass
wait_for "Bass unchosen" sh -c "[ -z \"\$('$PROBE' '$APP_PID' find separateStems.row.Bass | python3 -c 'import json,sys; print(json.load(sys.stdin).get(\"value\", \"\"))')\" ]"
shot stems-unchosen
press separateStems.cancel
wait_for "the stem sheet closed" sh -c "! '$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "clip_sheets: the analysis, its markers and saved structure, and the stem sheet's rows checked; screenshots in $OUT"
