#!/usr/bin/env bash
# The assistant panel as a person uses it, on the X display: a fixture
# session with a Drums and a Keys track, a user signed in (kept in the test
# keyring), the backend and its agent socket on a fake server on 127.0.0.1.
# A request typed into the composer and sent with Return reaches the agent,
# whose tool calls run through the window's executor while their steps show
# ("Running 1/2 actions...": the drums 3 dB louder and the keys muted in the
# header rows, a marker in the marker row, a track added; the level and the
# track in the saved session) and the reply shows under the request, its own
# action line run through the executor too and said, not shown; a slow reply stopped with the send
# control closes the agent's socket (1001) and leaves the session as it was
# and the panel idle, the text back in the field; Ctrl+V appends the clipboard's text once; a suggestion in a new
# tab sends itself; that tab closed, the first comes back; signed out, the
# history popover lists only the conversation kept for the session and
# restores it in a tab; signed out, the gate's button opens the account
# page. Screenshots in the build folder.
#   assistant_panel.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
gui_begin assistant_panel assistant-panel "$@"
source "$(dirname "$0")/assistant_common.sh"

state() { probe_value uitest.sessionState "json.dumps(d['$1'])"; }
state_is() { [ "$(state "$1" 2>/dev/null)" = "$2" ]; }

# The fake agent answers with tool calls, their results' words and an
# action line of its own (which runs, to the level its tool call set);
# slowly when the request asks for it. The backend keeps two conversations, one of them this
# session's.
cat >"$WORK/script.json" <<'JSON'
{"agent": [
  {"match": "slowly", "hold": true},
  {"match": "mute the keys",
   "calls": [["mixing_operation", {"operation": "adjust_volume", "trackIdentifier": "Drums", "adjustmentType": "increase", "adjustmentValue": 3}],
             ["mixing_operation", {"operation": "mute_track", "trackIdentifier": "Keys"}],
             ["add_marker", {"markerName": "Chorus", "barValue": 2, "beatValue": 1, "lengthBars": 4}],
             ["track_operation", {"operation": "create_audio_track"}]],
   "trailer": "\nACTION: mixing_operation|set_volume|1|3"},
  {"match": "Begin auto-mix", "calls": [["listen", {}]], "pause": 0.2,
   "output": "Balanced the drums against the keys. Auto-mix complete."}],
 "sessions": [{"session_id": "agent-7", "title": "Punchier drums"},
              {"session_id": "agent-9", "title": "Another song"}],
 "messages": [{"id": "m1", "role": "user", "content": "User Request: make the drums punchier"},
              {"id": "m2", "role": "assistant", "content": "Added a compressor to the drums."}]}
JSON
assistant_begin "$WORK/script.json"
# The conversation ids an earlier run kept for this session: one of the two
# the backend holds.
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true 'chatSessionIds_Fixture=["agent-7"]'

drums_and_keys_session
echo '{}' >"$SESSIONS/Fixture.dravoedit.metadata.json"
# The level the saved session holds for a track, in dB (the engine's fader
# law); "untouched" when its fader was never moved (0 dB).
saved_db() {
  python3 - "$SESSION" "$1" <<'PY'
import math, sys, xml.etree.ElementTree as ET
track = [t for t in ET.parse(sys.argv[1]).getroot().iter("TRACK") if t.get("id") == sys.argv[2]][0]
volume = [p for p in track.iter("PLUGIN") if p.get("type") == "volume"][0]
if volume.get("volume") is None:
    print("untouched")
else:
    position = float(volume.get("volume"))
    print("%.1f" % (20 * math.log(min(position, 1.0)) + 6) if position > 0 else "-100.0")
PY
}
saved_tracks() { python3 -c 'import sys, xml.etree.ElementTree as ET; print(len(list(ET.parse(sys.argv[1]).getroot().iter("TRACK"))))' "$SESSION"; }

"$PROGRAM" --uitesting "$SESSION" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
WINDOW=$(visible_window '^Korimbale$')
window_sized 1400 800
wait_for "the track headers" sh -c "'$PROBE' '$APP_PID' tree | grep -q '\"id\": \"track.sidebar.1001\"'"
showing session.assistantPane || "$PROBE" "$APP_PID" press session.toolbar.rightSidebarToggle >/dev/null
wait_for "the assistant pane" showing session.assistantPane
wait_for "the signed-in panel" has_value assistant.panel empty
showing assistant.composer.field || fail "no composer in the empty panel"
hidden assistant.signInGate || fail "the sign-in gate shows to a signed-in user"
state_is trackCount 2 || fail "the fixture holds $(state trackCount) tracks"
sleep 1
shot empty

# A request typed and sent with Return.
REQUEST="turn up the drums by 3 dB, mute the keys, mark the chorus and add a track"
click_on assistant.composer.field
focus
xdotool type --delay 30 "$REQUEST"
becomes "$REQUEST" "the typed request" text_of assistant.composer.field
shot typed
focus
xdotool key Return
wait_for "the request at the agent" has_requests 1
python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); sys.exit(0 if r["request"]==sys.argv[2] and r["bearer"]=="Bearer TOKEN" and r["session"]=="" and r["system"] else 1)' \
  "$WORK/requests.log" "$REQUEST" || fail "the agent was asked $(head -n 1 "$WORK/requests.log")"
# The agent's tool calls show as steps while they run.
steps_running() { case "$(value assistant.message.1.steps.header 2>/dev/null)" in Running*actions...) ;; *) return 1 ;; esac; }
wait_for "the tool-call steps running" steps_running
shot steps-running
wait_for "the reply" showing assistant.message.1
has_value assistant.message.0 user || fail "the first row is no user bubble: $(value assistant.message.0)"
has_value assistant.message.1 assistant || fail "the second row is no reply: $(value assistant.message.1)"
[ "$(text_of assistant.message.0.text)" = "$REQUEST" ] || fail "the bubble reads \"$(text_of assistant.message.0.text)\""
wait_for "the track the reply added" state_is trackCount 3
# What the window's executor did shows in the header rows and the marker row.
wait_for "the drums' readout at 3.0 dB" readout_is 1001 3.0
readout_is 1003 0.0 || fail "the keys' readout is $(readout 1003)"
wait_for "the keys muted" has_value track.muteButton.1003 muted
has_value track.muteButton.1001 unmuted || fail "the drums are $(value track.muteButton.1001)"
wait_for "the chorus marker" state_is sectionMarkers '["Chorus"]'
showing editor.sectionMarkers || fail "no marker row"
wait_for "the panel idle" hidden assistant.status
reply_shown() { [ -n "$(text_of assistant.message.1.text 2>/dev/null)" ]; }
wait_for "the reply's text" reply_shown
sleep 2 # the reply's lines revealed
REPLY=$(text_of assistant.message.1.text)
case "$REPLY" in *ACTION:*) fail "the reply shows its action lines: $REPLY" ;; esac
case "$REPLY" in *Drums*3.0\ dB*) ;; *) fail "the reply does not say what it did to the drums: $REPLY" ;; esac
steps_done() { [ "$(value assistant.message.1.steps.header 2>/dev/null)" = "4 actions completed" ]; }
wait_for "the four steps completed" steps_done
has_value assistant.composer.send arrow.up || fail "the send control reads $(value assistant.composer.send) after the reply"
[ -z "$(text_of assistant.composer.field)" ] || fail "the field kept \"$(text_of assistant.composer.field)\" after sending"
shot reply

# Saved: the drums 3 dB louder than the untouched 0 dB, and the new track.
focus
xdotool key ctrl+s
saved_three() { [ "$(saved_tracks 2>/dev/null)" = 3 ]; }
wait_for "the saved track" saved_three
[ "$(saved_db 1001)" = "3.0" ] || fail "the saved drums are at $(saved_db 1001) dB, not 3.0"
case "$(saved_db 1003)" in untouched | 0.0) ;; *) fail "the saved keys moved to $(saved_db 1003) dB" ;; esac

# A slow reply stopped with the send control: nothing changes, the text comes back.
SLOW="turn the drums down slowly"
click_on assistant.composer.field
focus
xdotool type --delay 30 "$SLOW"
becomes "$SLOW" "the second request" text_of assistant.composer.field
xdotool key Return
wait_for "the slow request at the agent" has_requests 2
python3 -c 'import json,sys; r=[json.loads(l) for l in open(sys.argv[1])][1]; sys.exit(0 if r["session"]=="agent-42" else 1)' "$WORK/requests.log" ||
  fail "the second request did not go on with the agent's conversation: $(sed -n 2p "$WORK/requests.log")"
wait_for "the stop control" has_value assistant.composer.send stop.fill
showing assistant.status || fail "no status row while the request runs"
[ "$(text_of assistant.status)" = "Thinking…" ] || fail "the status reads \"$(text_of assistant.status)\""
shot thinking
click_on assistant.composer.send
wait_for "the send control back" has_value assistant.composer.send arrow.up
becomes "$SLOW" "the stopped request's text back in the field" text_of assistant.composer.field
hidden assistant.status || fail "the status row stays after the stop"
hidden assistant.message.2 || fail "the stopped request's bubble stayed"
shot stopped
closed_1001() { grep -q '"close": 1001' "$WORK/requests.log.closes" 2>/dev/null; }
wait_for "the agent's socket closed by the stop (1001)" closed_1001
# The slow reply comes after the stop and adds nothing.
sleep 21
hidden assistant.message.2 || fail "the reply after the stop was shown"
focus
xdotool key ctrl+s
sleep 2
[ "$(saved_db 1001)" = "3.0" ] || fail "the stopped request moved the drums to $(saved_db 1001) dB"
state_is trackCount 3 || fail "the stopped request changed the tracks: $(state trackCount)"

# Ctrl+V appends the clipboard's text at the end, once; Ctrl+A and a
# backspace empty the field.
printf ' with more punch' >"$WORK/clipboard.txt"
xclip -quiet -selection clipboard -i "$WORK/clipboard.txt" >/dev/null 2>&1 &
CLIPBOARD_PID=$!
sleep 0.5
click_on assistant.composer.field
focus
xdotool key ctrl+v
becomes "$SLOW with more punch" "the pasted text once, at the end" text_of assistant.composer.field
sleep 0.5
[ "$(text_of assistant.composer.field)" = "$SLOW with more punch" ] || fail "the paste went in twice: $(text_of assistant.composer.field)"
kill "$CLIPBOARD_PID" 2>/dev/null || true
xdotool key ctrl+a BackSpace
becomes "" "the field emptied by Ctrl+A and a backspace" text_of assistant.composer.field

# A second chat tab: new and empty, with the suggestions; one picked sends
# itself; the tab closed, the first comes back.
press assistant.header.newChat
wait_for "the second tab" has_value assistant.header.tab.1 active
wait_for "the new chat empty" has_value assistant.panel empty
wait_for "the suggestions" showing assistant.suggestion.0
SUGGESTION=$(text_of assistant.suggestion.0)
[ -n "$SUGGESTION" ] || fail "the first suggestion has no text"
shot second-tab
click_on assistant.suggestion.0
wait_for "the suggestion at the agent" has_requests 3
python3 -c 'import json,sys; r=[json.loads(l) for l in open(sys.argv[1])][2]; sys.exit(0 if r["request"]==sys.argv[2] else 1)' \
  "$WORK/requests.log" "$SUGGESTION" || fail "the suggestion sent $(sed -n 3p "$WORK/requests.log"), not \"$SUGGESTION\""
wait_for "the suggestion's reply" showing assistant.message.1
[ "$(text_of assistant.message.0.text)" = "$SUGGESTION" ] || fail "the suggestion's bubble reads \"$(text_of assistant.message.0.text)\""
wait_for "the panel idle after the suggestion" hidden assistant.status
shot suggestion
click_on assistant.header.tab.1
press assistant.header.tab.1.close
wait_for "the second tab closed" hidden assistant.header.tab.1
wait_for "the first chat back" has_value assistant.panel conversation
[ "$(text_of assistant.message.0.text)" = "$REQUEST" ] || fail "the first chat shows \"$(text_of assistant.message.0.text)\""
showing session.assistantPane || fail "closing one of two tabs hid the panel"
shot first-tab

# The history popover lists only the conversation kept for this session;
# picked, it opens in a tab of its own with its messages.
press assistant.header.history
wait_for "the history popover's rows" showing assistant.history.row.0
[ "$(text_of assistant.history.row.0)" = "Punchier drums" ] || fail "the history lists \"$(text_of assistant.history.row.0)\""
probe_json assistant.history.row.1 >/dev/null && fail "the history lists a conversation of another session"
shot history
click_on assistant.history.row.0
wait_for "the restored tab" has_value assistant.header.tab.1 active
restored() { [ "$(text_of assistant.message.1.text 2>/dev/null)" = "Added a compressor to the drums." ]; }
wait_for "the restored messages" restored
[ "$(text_of assistant.message.0.text)" = "make the drums punchier" ] || fail "the restored request reads \"$(text_of assistant.message.0.text)\""
grep -q 'sessionId=agent-7' "$WORK/requests.log" || fail "the restore asked the backend for $(grep history "$WORK/requests.log")"
shot restored

# The auto-mix button: the mode chosen and a run whose first pass goes to
# the agent, whose listen the conversation's own auto-mix agent answers
# from the capture the run started; the agent says the mix is done, so the
# run ends after that pass and the button still takes a press.
BEFORE=$(requests)
press assistant.composer.autoMix
wait_for "the auto-mix mode" has_value assistant.composer.autoMix selected
wait_for "the auto-mix pass at the agent" has_requests $((BEFORE + 1))
python3 -c 'import json,sys; r=[json.loads(l) for l in open(sys.argv[1])][-1]; sys.exit(0 if r["request"].startswith("Begin auto-mix.") else 1)' \
  "$WORK/requests.log" || fail "the auto-mix sent $(tail -n 1 "$WORK/requests.log")"
listened() { grep -q '"tool": "listen"' "$WORK/requests.log.results" 2>/dev/null; }
wait_for "the listen answered" listened
# A capture that runs answers at once: the window's features, or (with
# nothing played yet) too little audio; never a tool that is missing.
python3 - "$WORK/requests.log.results" <<'PY' || fail "the listen answered $(grep listen "$WORK/requests.log.results")"
import json, sys
r = [json.loads(l) for l in open(sys.argv[1]) if '"listen"' in l][-1]
result = json.loads(r["result"])
print("assistant_panel: the run's listen answered", "its features" if "features" in result else result.get("error"))
sys.exit(0 if ("features" in result and r["success"]) or result.get("error") == "no_audio_available" else 1)
PY
mixed() { text_of assistant.message.2.text 2>/dev/null | grep -q "Auto-mix complete."; }
wait_for "the auto-mix's reply" mixed
# The pass's listen is a step of the pass's own reply, not of the one before.
showing assistant.message.2.steps || fail "the auto-mix's reply shows no step of its listen"
hidden assistant.message.1.steps || fail "the listen's step went under the restored reply: $(value assistant.message.1.steps.header)"
wait_for "the run ended" hidden assistant.status
[ "$(requests)" -eq $((BEFORE + 1)) ] || fail "the run sent $(($(requests) - BEFORE)) passes after a reply that said it was done"
[ "$(field assistant.composer.autoMix enabled)" = "True" ] || fail "the auto-mix button is disabled after its run"
shot auto-mix

# Signed out (from the account page), the panel shows the gate, whose
# button opens the settings on the account page.
press transport.settingsButton
visible_window '^Settings$' >/dev/null
press settings.section.Account
wait_for "the account page" showing settings.account.signedInPanel
showing settings.account.signOut || fail "the account page offers no Sign Out to a signed-in user"
press settings.account.signOut
wait_for "the sign-out" showing settings.account.signIn
key_until_closed Settings Escape
wait_for "the sign-in gate" has_value assistant.panel signedOut
showing assistant.signInGate || fail "no sign-in gate"
hidden assistant.composer.field || fail "the composer shows to a signed-out user"
shot signed-out
press assistant.signIn
visible_window '^Settings$' >/dev/null
wait_for "the account page from the gate" showing settings.account.signInPanel
has_value settings.section.Account selected || fail "the gate opened the settings on another page"
shot gate-settings

echo "assistant_panel: a typed request changed the session and showed its reply, a stopped one changed nothing, a paste went in once, a suggestion sent itself, a second tab closed and the gate opened the account page"
