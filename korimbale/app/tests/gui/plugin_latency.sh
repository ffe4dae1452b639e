#!/usr/bin/env bash
# A hosted plug-in whose latency passes what is compensated, on a display
# with or without a window manager (openbox, started for this test alone,
# with "wm"): the test LV2 effect, told to report a million samples, on a
# track of the session opened; the window says which plug-in on which track
# plays uncompensated and why, in an alert "Plug-in Problem", once; the
# effect added from another track's add menu is told for that track.
# Screenshots in the build folder.
#   plugin_latency.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm] LATENCY_REPORTER_BUNDLE
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
gui_begin "plugin_latency ($MODE)" "plugin-latency-$MODE" "$1" "$2"
BUNDLE=${4:-}
GUI_WAIT_TRIES=300

[ -n "$BUNDLE" ] && [ -d "$BUNDLE" ] || fail "no test LV2 effect at \"$BUNDLE\""
[ "$MODE" = wm ] && start_window_manager

# The effect where the engine's scan of LV2 plug-ins finds it, reporting a
# million samples: more than the 4 s compensated at any rate a device runs.
mkdir -p "$HOME/.lv2"
ln -s "$(cd "$BUNDLE" && pwd)" "$HOME/.lv2/$(basename "$BUNDLE")"
export DAW_TEST_REPORTED_LATENCY=1000000

DRUMS=1001
KEYS=1003
SESSION="$HOME/Music/Korimbale/Sessions/Late.dravoedit"
cat >"$SESSION" <<XML
<EDIT projectID="1/1">
  <TRACK id="$DRUMS" name="Drums">
    <PLUGIN type="vst" id="1011" name="Latency Reporter" format="LV2" filename="urn:korimbale:tests:latency-reporter"/>
    <PLUGIN type="volume" id="1005" volume="0.5" pan="0"/>
    <PLUGIN type="level" id="1007"/>
  </TRACK>
  <TRACK id="$KEYS" name="Keys">
    <PLUGIN type="volume" id="1006" volume="0.5" pan="0"/>
    <PLUGIN type="level" id="1008"/>
  </TRACK>
</EDIT>
XML

# The alerts of that title showing, each "value" a line.
alerts_of() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
for w in json.load(sys.stdin)["windows"]:
    if w.get("text") == sys.argv[1] and w.get("showing"):
        print(w.get("value", "").replace("\n", " / "))' "$1"
}
alert_count() { alerts_of "Plug-in Problem" 2>/dev/null | wc -l; }
alert_is_up() { [ "$(alert_count)" -ge 1 ]; }
no_alert() { [ "$(alert_count)" = 0 ]; }
TOLD='Plug-in "Latency Reporter" on track "Drums" reports a latency of 1000000 samples, more than the 4 s'

open_session "$SESSION" 1400 800
wait_for "the plug-in problem told" alert_is_up
SAID=$(alerts_of "Plug-in Problem")
case "$SAID" in
  "$TOLD"*": it plays without compensation") ;;
  *) fail "the alert says \"$SAID\"" ;;
esac
[ "$(alert_count)" = 1 ] || fail "the problem was told $(alert_count) times"
grep -q "Playback: $TOLD" "$WORK/app.log" || fail "the log does not have the problem"
sleep 0.5
shot told
key_until_closed "Plug-in Problem" Return
wait_for "the alert dismissed" no_alert
wait_for "the plug-in in the Drums header" sh -c "'$PROBE' '$APP_PID' find track.pluginSlots.$DRUMS | grep -q 'Latency Reporter'"
sleep 2
no_alert || fail "the same problem was told again: $(alerts_of "Plug-in Problem")"

# The effect on Keys from its add menu (LV2, then its category, maker and
# name): its problem there is told, the one on Drums not again.
menu_texts() {
  "$PROBE" "$APP_PID" tree | python3 -c '
import json, sys
ms = [w for w in json.load(sys.stdin)["windows"] if w.get("showing") and not w["id"].startswith("plugin.window.") and w["children"] and all(c["kind"] == "view" for c in w["children"]) and w["bounds"]["width"] < 700]
print(len(ms))
for c in (ms[-1]["children"] if ms else []):
    b = c["bounds"]
    if b["height"] > 15:
        print(b["x"] + b["width"] // 3, b["y"] + b["height"] // 2, c.get("text", ""))'
}
menus_are() { [ "$(menu_texts 2>/dev/null | head -n 1)" = "$1" ]; }
row_of() { menu_texts | tail -n +2 | awk -v t="$1" '{ x = $1; y = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if ($0 == t) { print x, y; exit } }'; }
# pick TEXT DEPTH: the row of that text in the newest menu clicked, until
# DEPTH menus show (its submenu), or none (a plug-in chosen).
pick() {
  local row
  for _ in 1 2 3 4 5; do
    row=$(row_of "$1")
    [ -n "$row" ] || fail "no row \"$1\" in the menu: $(menu_texts | tail -n +2 | cut -d' ' -f3- | tr '\n' '|')"
    # shellcheck disable=SC2086
    xdotool mousemove $row
    sleep 0.5
    xdotool click 1
    GUI_WAIT_TRIES=30 wait_quietly menus_are "$2" && return 0
  done
  fail "the row \"$1\" did not open what it holds"
}
read -r AX AY <<<"$(where "track.addPlugin.$KEYS")"
read -r DX DY <<<"$(x_offset Korimbale)"
click_for_menu $((AX + DX)) $((AY + DY)) "the add menu"
pick LV2 2
# A plain LV2 plug-in of no maker: under "Plugin" and "Unknown".
pick Plugin 3
pick Unknown 4
pick "Latency Reporter" 0
wait_for "the effect in the Keys header" sh -c "'$PROBE' '$APP_PID' find track.pluginSlots.$KEYS | grep -q 'Latency Reporter'"
wait_for "the problem on Keys told" alert_is_up
SAID=$(alerts_of "Plug-in Problem")
case "$SAID" in
  'Plug-in "Latency Reporter" on track "Keys" reports a latency of 1000000 samples, more than the 4 s'*": it plays without compensation") ;;
  *) fail "the second alert says \"$SAID\"" ;;
esac
sleep 0.5
shot told-again
key_until_closed "Plug-in Problem" Return
wait_for "the second alert dismissed" no_alert

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
echo "plugin_latency ($MODE): a plug-in past the compensated latency is told in the window, opened or added, once; screenshots in $OUT"
