#!/usr/bin/env bash
# Every text field of the program takes what a person types into it after
# one click, on a display with or without a window manager (openbox,
# started for this test alone, with "wm"): the assistant's composer, a new
# section marker's name, a track's name in its header and in the mixer, a
# generated clip's prompt in its properties sheet, the name of a song
# structure, the Account page's host and key fields in Settings, and the
# session's name. Before each field in the session window Settings is
# opened and closed with Escape, so the window has lost the keyboard and
# the click on the field is the first one that comes back to it. Typing
# "Verse form" (with the space, the "s" of a split and the "m" that
# disables a clip) leaves exactly that in the field, the transport
# standing, the selected clip whole and enabled; what is committed (the
# saved session, its sidecar, the structures file, the file's name) is what
# the field held. Screenshots of each field typed into in the build folder.
#   text_fields.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "text_fields ($MODE)" "text-fields-$MODE" "$1" "$2"
GUI_WAIT_TRIES=600

[ "$MODE" = wm ] && start_window_manager

SESSIONS="$HOME/Music/Korimbale/Sessions"
mkdir -p "$SESSIONS/Fields/Audio"
SESSION="$SESSIONS/Fields.dravoedit"
AUDIO="$SESSIONS/Fields/Audio/abab.wav"
# Four seconds of a low chord, four of bright noise, twice over: a song in
# two parts for the structure analysis.
python3 - "$AUDIO" <<'PY'
import math, random, struct, sys, wave
rate = 22050
random.seed(3)
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
frames = bytearray()
for i in range(rate * 16):
    t = i / rate
    if int(t // 4) % 2 == 0:
        v = 0.3 * (math.sin(2 * math.pi * 110 * t) + math.sin(2 * math.pi * 138.6 * t) + math.sin(2 * math.pi * 164.8 * t))
    else:
        v = 0.5 * (random.random() * 2 - 1) * (1 if (i % 5512) < 2000 else 0.2)
    frames += struct.pack("<h", int(32767 * max(-1, min(1, v * 0.8))))
w.writeframes(bytes(frames)); w.close()
PY
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Song">
    <AUDIOCLIP id="1002" name="ABAB" source="$AUDIO" start="2" length="16"/>
    <PLUGIN type="volume" id="1005"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="1003" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1006"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML
# The clip was generated: its properties sheet shows its prompt to edit.
cat >"$SESSION.metadata.json" <<'JSON'
{"generatedClipMetadata": {"ABAB": {"generationPrompt": "a song in two parts", "generationProvider": "elevenlabs",
  "generationTimestamp": "2025-03-07T21:05:00Z", "generationDuration": 16}}}
JSON

window_named() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
no_window_named() { ! window_named "$1"; }
state() {
  "$PROBE" "$APP_PID" find uitest.sessionState | python3 -c "import json,sys; print(json.dumps(json.loads(json.load(sys.stdin)['text'])['$1']))"
}
state_is() { [ "$(state "$1" 2>/dev/null)" = "$2" ]; }

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" window_named Korimbale
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the assistant pane, opened once the window is wired" showing session.assistantPane
wait_for "the clip" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 1 ]"
sleep 1
CLIP=$(clip_at 0 2)
LANE="[(2.0, 16.0)]"

# The clip selected, the cursor in it: a leaked "s" would split it, an "m"
# disable it.
read -r CX CY CW CH <<<"$(bounds_of "clip.$CLIP")"
click_at $((CX + 300)) $((CY + CH * 3 / 4))
wait_for "the clip selected" sh -c "[ \"\$('$PROBE' '$APP_PID' find uitest.clipProbe | python3 -c 'import json,sys; d=json.loads(json.load(sys.stdin)[\"text\"]); print(sum(1 for c in d[\"clips\"] if c[\"isSelected\"]))')\" = 1 ]"
PX=$((CX + 60))
PY=$((CY + CH * 3 / 4))

# person_click X Y: the pointer brought there and the button pressed, as a
# person does: no window is given the keyboard by the test first.
person_click() {
  point_at "$1" "$2"
  xdotool click 1
  sleep 0.5
}
# Settings opened from the session window (its button, pressed through the
# probe: Ctrl+, typed into a field that has the keyboard is a comma there)
# and closed with Escape: the session window has lost the keyboard to it.
settings_closed_by_escape() {
  press transport.settingsButton
  wait_for "the settings window" window_named Settings
  sleep 0.5
  key_until_closed Settings Escape
  wait_for "the settings window closed" no_window_named Settings
  sleep 0.5
}
disabled_clips() { probe_value uitest.clipProbe 'sum(1 for c in d["clips"] if c["isDisabled"])'; }
field_length() { probe_json "$1" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["text"]))'; }

# typed_into ROW FIELD TEXT [prefilled] [masked]: one click on the field, Ctrl+A
# where it holds text, the text typed; then the field holds it (a masked
# field as many characters), the transport stands and the clip is whole.
typed_into() {
  local row=$1 id=$2 text=$3 x y
  wait_for "$row: the field" showing "$id"
  sleep 0.3
  read -r x y <<<"$(where "$id")"
  person_click "$x" "$y"
  [ "${4:-}" = prefilled ] && xdotool key ctrl+a
  xdotool type --delay 60 "$text"
  sleep 0.5
  if [ "${5:-}" = masked ]; then
    becomes "${#text}" "$row: the masked field's length after \"$text\"" field_length "$id"
  else
    becomes "$text" "$row: the field's text after \"$text\"" text_of "$id"
  fi
  shot "$row"
  [ "$(value transport.playButton)" = stopped ] || fail "$row: the typed space reached the transport ($(value transport.playButton))"
  [ "$(lane_clips 0)" = "$LANE" ] || fail "$row: the typed \"s\" split the clip ($(lane_clips 0))"
  [ "$(disabled_clips)" = 0 ] || fail "$row: the typed \"m\" disabled the clip"
}

# 1. The assistant's composer, first thing after Settings closed.
settings_closed_by_escape
typed_into composer assistant.composer.field "Verse form"
xdotool key ctrl+a BackSpace
becomes "" "the composer emptied" text_of assistant.composer.field

# 2. A new section marker's name, in its field on the marker row.
settings_closed_by_escape
read -r MX MY MW MH <<<"$(bounds_of editor.sectionMarkers)"
click_for_menu $((MX + 200)) $((MY + MH / 2)) "the marker row's menu" 3
take_menu_row 1
typed_into marker editor.sectionMarkers.nameField "Verse form" prefilled
xdotool key Return
wait_for "the marker named as typed" state_is sectionMarkers '["Verse form"]'

# 3. The Keys track's name, in its header.
settings_closed_by_escape
read -r HX HY HW HH <<<"$(bounds_of track.sidebarControls.1003)"
person_click $((HX + 40)) $((HY + 10))
xdotool click --repeat 2 --delay 80 1
typed_into "track-name" track.nameField.1003 "Verse form" prefilled
xdotool key Return
wait_for "the header's field closed" hidden track.nameField.1003

# 4. The Song track's name, in its mixer strip.
settings_closed_by_escape
press session.mixerToggle
wait_for "the mixer" showing mixer.channel.1001
sleep 0.5
read -r SX SY SW SH <<<"$(bounds_of mixer.nameField.1001)"
person_click $((SX + SW / 2)) $((SY + SH / 2))
xdotool click --repeat 2 --delay 80 1
typed_into "strip-name" mixer.nameField.1001 "Chorus form" prefilled
xdotool key Return
wait_for "the strip's field closed" hidden mixer.nameField.1001
press session.mixerToggle
wait_for "the mixer closed" hidden mixer.channel.1001

# 5. The clip's prompt in its properties sheet.
settings_closed_by_escape
menu_item_opens "$PX" "$PY" 9 "the properties sheet" showing clipProperties.prompt
typed_into prompt clipProperties.prompt "Verse form" prefilled
press clipProperties.save
sleep 0.5
press clipProperties.cancel
wait_for "the properties sheet closed" sh -c "! '$PROBE' '$APP_PID' locate clipProperties >/dev/null 2>&1"

# 6. The name of the clip's song structure.
settings_closed_by_escape
menu_item_opens "$PX" "$PY" 11 "the song-structure sheet" sh -c "'$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"
wait_for "the sections" sh -c "'$PROBE' '$APP_PID' locate songStructure.sections >/dev/null 2>&1 || '$PROBE' '$APP_PID' locate songStructure.error >/dev/null 2>&1"
"$PROBE" "$APP_PID" locate songStructure.sections >/dev/null 2>&1 || fail "the analysis failed: $(text_of songStructure.error)"
press songStructure.saveStructure
typed_into structure songStructure.nameField "Verse form" prefilled
xdotool key Return
wait_for "the structure saved" sh -c "'$PROBE' '$APP_PID' locate songStructure.saved >/dev/null 2>&1"
press songStructure.close
wait_for "the sheet closed" sh -c "! '$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"
python3 - "$XDG_DATA_HOME/Korimbale/saved_structures.json" <<'PY' || fail "the structures file does not hold \"Verse form\": $(cat "$XDG_DATA_HOME/Korimbale/saved_structures.json" 2>/dev/null)"
import json, sys
assert [s["name"] for s in json.load(open(sys.argv[1]))] == ["Verse form"]
PY

# 7. and 8. The Account page's host and key fields, in the Settings window.
press transport.settingsButton
wait_for "the settings window" window_named Settings
press settings.section.Account
typed_into host settings.hosts.openai_api_host.field "Verse form"
xdotool key Escape
typed_into key settings.keys.openai_api_key.field "Verse form" "" masked
xdotool key Escape
sleep 0.3
[ "$(text_of settings.hosts.openai_api_host.status)" = "The public host" ] || fail "the host typed was saved without Return"
key_until_closed Settings Escape

# 9. The session's name, from the title.
settings_closed_by_escape
read -r TX TY <<<"$(where session.window.title)"
person_click "$TX" "$TY"
xdotool click --repeat 2 --delay 80 1
typed_into "session-name" session.renameField "Verse form" prefilled
xdotool key Return
wait_for "the renamed file" test -f "$SESSIONS/Verse form.dravoedit"

# What was committed is what the fields held.
RENAMED="$SESSIONS/Verse form.dravoedit"
before=$(stat -c %Y "$RENAMED")
sleep 1.1
key ctrl+s
wait_for "the save" sh -c "[ \$(stat -c %Y '$RENAMED') != $before ]"
python3 - "$RENAMED" <<'PY' || fail "the saved session does not hold the names typed"
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
names = {t.get("id"): t.get("name") for t in root.iter("TRACK")}
assert names.get("1003") == "Verse form" and names.get("1001") == "Chorus form", names
marks = [m.get("name") for m in root.iter("MARKERCLIP")]
assert marks == ["Verse form"], marks
sidecar = json.load(open(sys.argv[1] + ".metadata.json"))
assert sidecar["generatedClipMetadata"]["ABAB"]["originalPrompt"] == "Verse form", sidecar
PY

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "text_fields ($MODE): nine fields took \"Verse form\" after one click, nothing reached the arrangement, and what was committed is what was typed; screenshots in $OUT"
