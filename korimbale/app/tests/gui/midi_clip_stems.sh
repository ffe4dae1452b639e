#!/usr/bin/env bash
# A MIDI clip's "Separate stems to new audio tracks", on a display with or
# without a window manager (openbox, started for this test alone, with
# "wm"): its Separate button says why it cannot separate, in an alert
# whose words are those "Analyze song structure" shows for the same clip,
# goes on to no upload and adds no track; the sheet shows its rows again. Screenshots in the build folder.
#   midi_clip_stems.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "midi_clip_stems ($MODE)" "midi-clip-stems-$MODE" "$1" "$2"
GUI_WAIT_TRIES=300

[ "$MODE" = wm ] && start_window_manager

SESSION="$HOME/Music/Korimbale/Sessions/Notes.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TEMPOSEQUENCE>
    <TEMPO startBeat="0" bpm="120" curve="0"/>
    <TIMESIG numerator="4" denominator="4" startBeat="0"/>
  </TEMPOSEQUENCE>
  <TRACK id="1001" name="Keys" tags="midi">
    <PLUGIN type="volume" id="1005" volume="0.37" pan="0"/>
    <PLUGIN type="level" id="1007"/>
    <MIDICLIP id="1002" name="Chords" start="2" length="4">
      <SEQUENCE>
        <NOTE p="60" b="0" l="2" v="100" c="0"/>
        <NOTE p="64" b="2" l="2" v="100" c="0"/>
        <NOTE p="67" b="4" l="4" v="100" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>
XML

# The alert of that title while it shows, and what it says.
alert_text() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == sys.argv[1] and w.get("showing"):
        print(w.get("value", ""))
        sys.exit(0)
sys.exit(1)' "$1"
}
alert_showing() { alert_text "$1" >/dev/null 2>&1; }

open_session "$SESSION" 1400 800
wait_for "the clip" sh -c "[ \"\$('$PROBE' '$APP_PID' tree 2>/dev/null | grep -c '\"id\": \"clip\\.')\" -ge 1 ]"
sleep 1
CLIP=$(clip_at 0 2)
read -r CX CY CW CH <<<"$(bounds_of "clip.$CLIP")"
read -r DX DY <<<"$(x_offset Korimbale)"
PX=$((CX + DX + 40)); PY=$((CY + DY + CH * 3 / 4))

# What the analysis says of the clip: its error row.
menu_item_opens "$PX" "$PY" 11 "the song-structure sheet" shows_somewhere songStructure
wait_for "the analysis' answer" shows_somewhere songStructure.error
WHY=$(text_of songStructure.error)
[ -n "$WHY" ] || fail "the analysis shows an empty error"
shot analysis
press songStructure.close
wait_for "the song-structure sheet closed" sh -c "! '$PROBE' '$APP_PID' locate songStructure >/dev/null 2>&1"

# The stem sheet on the same clip: Separate says why, in the same words.
menu_item_opens "$PX" "$PY" 10 "the stem sheet" shows_somewhere separateStems
for row in Vocals Drums Bass Others; do
  [ "$(value "separateStems.row.$row")" = selected ] || fail "$row is not chosen"
done
shot sheet
press separateStems.separate
wait_for "the alert saying why" alert_showing "Stem Separation Failed"
SAID=$(alert_text "Stem Separation Failed")
[ "$SAID" = "$WHY" ] || fail "the stem sheet says \"$SAID\" where the analysis says \"$WHY\""
sleep 0.3
shot refused
key_until_closed "Stem Separation Failed" Return
wait_for "the rows again" showing separateStems.row.Vocals
[ "$(clip_count)" = 1 ] || fail "the refused separation changed the clips: $(clip_count)"
! grep -q "Calling StemSplitService.splitStems" "$WORK/app.log" || fail "the refused separation went on to the stem service"
shot rows-again
press separateStems.cancel
wait_for "the stem sheet closed" sh -c "! '$PROBE' '$APP_PID' locate separateStems >/dev/null 2>&1"

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "midi_clip_stems ($MODE): the stem sheet of a MIDI clip says why it cannot separate, as the analysis does; screenshots in $OUT"
