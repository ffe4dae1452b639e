#!/usr/bin/env bash
# The test probes and the settings pages on the X display, with a private
# home: an empty session opened with --uitesting shows every probe value
# and button; the MIDI probe's buttons make a MIDI track with the test clip,
# open it, add a note and delete one, each read back from the probe; the
# settings window's Developer page sets the onboarding flag in the settings
# file; its Account page says no one is signed in and, pressed, that this
# build names no sign-in client; it keeps a typed provider key in the keyring without it
# showing anywhere, then removes it. Screenshots go to the build folder.
#   probes_and_settings.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin probes_and_settings probes-settings "$@"
value_is() { [ "$(value "$1" 2>/dev/null)" = "$2" ]; }
value_not() { [ "$(value "$1" 2>/dev/null)" != "$2" ]; }

SESSIONS="$HOME/Music/Korimbale/Sessions"
SESSION="$SESSIONS/Probe.dravoedit"
echo '<EDIT/>' >"$SESSION"
mkdir -p "$SESSIONS/Probe/Audio"

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
wait_for "the session window" showing session.window
wait_for "the clip probe" value_is engine.totalClipCount 0

# Every value and button of the four probes, each with its empty-session value.
"$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
expected = {
  "engine.totalClipCount": "0", "engine.selectedClipCount": "0", "engine.disabledClipCount": "0",
  "engine.selectedClipStartTime": "-1.000000", "engine.selectedClipDuration": "-1.000000",
  "engine.selectedClipFadeIn": "-1.000000", "engine.selectedClipFadeOut": "-1.000000",
  "engine.selectedClip0StartTime": "-1.000000", "engine.selectedClip1StartTime": "-1.000000",
  "engine.selectedClip0Id": "", "engine.selectedClip1Id": "", "engine.pinnedClip0Id": "", "engine.pinnedClip1Id": "",
  "engine.pinnedClip0StartTime": "-1.000000", "engine.pinnedClip1StartTime": "-1.000000",
  "editor.timelinePixelsPerSecond": None, "editor.timelineScrollOffset": "0.000000", "editor.visibleBarMarkerCount": None,
  "editor.startMarkerTime": "0.000000",
  "engine.audioTrackCount": "0", "engine.midiTrackCount": "0", "engine.totalTrackCount": None,
  "midi.isMidiDetailOpen": "0", "midi.focusedClipId": "", "midi.resolvedEngineClipId": "", "midi.clipIdWasResolved": "0",
  "midi.focusedClipNoteCount": "-1", "midi.midiTrackCount": "0", "midi.selectedMidiClipCount": "0",
  "midi.firstMidiClipId": "", "midi.firstMidiClipNoteCount": "-1",
  "recording.isRecording": "false", "recording.waveformSampleCount": "0", "recording.clipId": "",
}
buttons = ["uitest.selectFirstTwoClips", "uitest.createMidiTrackWithClip", "uitest.openFirstMidiClip", "uitest.addMidiNote", "uitest.deleteMidiNote"]
found = {}
def walk(n):
    found.setdefault(n.get("id"), n)
    for c in n.get("children", []): walk(c)
for w in json.load(sys.stdin)["windows"]: walk(w)
bad = [k for k, v in expected.items() if k not in found or (v is not None and found[k].get("value") != v)]
bad += [b for b in buttons if b not in found or found[b]["kind"] != "button"]
if bad:
    print("wrong or missing: " + ", ".join("%s=%r" % (b, found.get(b, {}).get("value")) for b in bad)); sys.exit(1)
' || fail "the probes do not show what an empty session holds"

# The MIDI buttons: a track with the test clip, opened, a note added, then deleted.
press uitest.createMidiTrackWithClip
wait_for "the test clip" value_not midi.firstMidiClipId ""
value_is midi.midiTrackCount 1 || fail "midi.midiTrackCount is $(value midi.midiTrackCount)"
value_is engine.midiTrackCount 1 || fail "engine.midiTrackCount is $(value engine.midiTrackCount)"
value_is engine.totalClipCount 1 || fail "engine.totalClipCount is $(value engine.totalClipCount)"
press uitest.openFirstMidiClip
wait_for "the clip opened" value_is midi.isMidiDetailOpen 1
[ "$(value midi.focusedClipId)" = "$(value midi.firstMidiClipId)" ] || fail "the opened clip is not the focused one"
# The test clip's notes count beats, which the engine's clip text does not
# read (it takes seconds): the clip holds none.
sleep 1
value_is midi.focusedClipNoteCount 0 || fail "midi.focusedClipNoteCount is $(value midi.focusedClipNoteCount)"
value_is midi.selectedMidiClipCount 1 || fail "midi.selectedMidiClipCount is $(value midi.selectedMidiClipCount)"
press uitest.addMidiNote
wait_for "the added note" value_is midi.focusedClipNoteCount 1
sleep 1
value_is midi.focusedClipNoteCount 1 || fail "the note is gone once read back from the engine"
press uitest.deleteMidiNote
wait_for "the deleted note, read back from the engine" value_is midi.focusedClipNoteCount 0
sleep 0.5
import -window root "$OUT/probes-midi.png"

# Settings: the Developer page's switch writes both onboarding flags.
settings_value() {
  python3 - "$1" <<'PY'
import glob, os, re, sys
key = sys.argv[1]
for f in glob.glob(os.path.join(os.environ["XDG_CONFIG_HOME"], "Korimbale", "*")):
    try:
        text = open(f, encoding="utf-8", errors="replace").read()
    except IsADirectoryError:
        continue
    for line in text.splitlines():
        if key in line:
            print(line.strip()); sys.exit(0)
sys.exit(1)
PY
}
key_until_shows Settings ctrl+comma
press settings.section.Developer
wait_for "the Developer page" showing settings.developer.alwaysShowOnboarding
press settings.developer.alwaysShowOnboarding
wait_for "the onboarding flag in the settings file" sh -c "$(declare -f settings_value); settings_value always_show_onboarding | grep -qi true"
press settings.developer.resetDemoFlag
wait_for "the demo flag's status" sh -c "'$PROBE' '$APP_PID' find settings.developer.demoStatus | grep 'Flag reset' >/dev/null"
sleep 0.5
import -window root "$OUT/settings-developer.png"

# The Account page: a key typed into the masked field goes to the keyring,
# shows nowhere, and can be removed.
KEY="sk-ant-gui-test-0123456789abcdef"
press settings.section.Account
wait_for "the key rows" showing settings.keys.claude_api_key.field
showing settings.account.signInPanel || fail "the account page shows no signed-out panel"
[ "$(text_of settings.account.signIn)" = "Sign In" ] || fail "no Sign In button"
# This build names no identity-provider client: the page says so, and nothing opens.
press settings.account.signIn
wait_for "the sign-in's answer" sh -c "'$PROBE' '$APP_PID' find settings.account.alert.message | grep 'Sign-in is not configured' >/dev/null"
hidden signIn.sheet || fail "a sign-in sheet opened without a client"
press settings.account.alert.ok
wait_for "the alert gone" hidden settings.account.alert
read -r x y < <(where settings.keys.claude_api_key.field)
SETTINGS_WINDOW=$(visible_window '^Settings$')
xdotool windowfocus "$SETTINGS_WINDOW" 2>/dev/null || true
xdotool mousemove "$x" "$y" click 1
sleep 0.3
xdotool type --delay 20 "$KEY"
sleep 0.3
"$PROBE" "$APP_PID" tree | grep -q "$KEY" && fail "the typed key is readable in the window"
import -window root "$OUT/settings-key-typed.png"
press settings.keys.claude_api_key.save
wait_for "the key in the keyring" sh -c "'$PROBE' '$APP_PID' find settings.keys.claude_api_key.status | grep 'Kept in the keyring' >/dev/null"
[ "$(text_of settings.keys.claude_api_key.field)" = "" ] || fail "the field keeps the key after saving"
sleep 0.5
import -window root "$OUT/settings-account.png"
press settings.keys.claude_api_key.remove
wait_for "the key removed" sh -c "'$PROBE' '$APP_PID' find settings.keys.claude_api_key.status | grep 'Not set' >/dev/null"
grep -rq "$KEY" "$WORK/app.log" "$XDG_CONFIG_HOME" && fail "the key reached the log or the settings files"
echo "probes_and_settings: the probes' values and buttons, the Developer page's flags and a provider key kept in and removed from the keyring worked"
