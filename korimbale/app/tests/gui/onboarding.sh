#!/usr/bin/env bash
# A first start in an empty home, on a display with or without a window
# manager (openbox, for this test alone, with "wm"): the onboarding sheet
# over the start screen, paged through with real clicks (a screenshot of
# each page), "Let's Go" closing it for good, the demo beat installed into
# "Demo Sessions" and listed; then, with the onboarding asked for at every
# start, the close button, and "Open a Demo Beat" opening the demo session.
# This build has no account service, so Auto-Mix cannot run: the pages
# offer the assistant with a key of the person's own. Last, a first start
# where an account service is configured: the pages offer Auto-Mix.
#   onboarding.sh PROGRAM SCREENSHOT_FOLDER [wm|nowm]
set -euo pipefail
source "$(dirname "$0")/common.sh"
MODE=${3:-nowm}
GUI_FIRST_START=1 gui_begin "onboarding ($MODE)" "onboarding-$MODE" "$1" "$2"
[ "$MODE" = wm ] && start_window_manager

probe() { "$PROBE" "$APP_PID" "$@"; }
where() { probe locate "$1" || fail "nothing showing with id or text \"$1\""; }
field() { probe find "$1" | python3 -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
showing() { probe locate "$1" >/dev/null 2>&1; }
click() {
  press_at $(where "$1")
  sleep 0.6
}
start() {
  "$PROGRAM" --uitesting >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for "the window" sh -c "xdotool search --onlyvisible --pid $APP_PID --name '^Korimbale\$' >/dev/null 2>&1"
  WINDOW=$(visible_window '^Korimbale$')
  wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
  wait_for "the start screen" showing session.browser
  sleep 1
}
stop() {
  kill "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}
expect_page() {
  wait_for "page $1" showing "onboarding.page$1"
  [ "$(field onboarding.pageDots value)" = "$1 of 3" ] || fail "the dots say \"$(field onboarding.pageDots value)\" on page $1"
}

DEMO="$HOME/Music/Korimbale/Demo Sessions/Star Wars Beat.dravoedit"

# No word of what cannot run here, on any page.
no_auto_mix() {
  local id
  for id in "$@"; do
    probe find "$id" | grep -q "Auto-Mix" && fail "$id speaks of Auto-Mix, which this build cannot run: $(field "$id" text)"
  done
  return 0
}

# First start: the sheet on page 1, Back hidden and disabled.
start
wait_for "the onboarding sheet" showing onboarding.sheet
expect_page 1
[ "$(field onboarding.page1.title text)" = "Mix your beats in plain English" ] || fail "page 1's title: $(field onboarding.page1.title text)"
field onboarding.page1.text text | grep -q "key of your own" || fail "page 1 does not say the assistant works with a key of the person's own"
no_auto_mix onboarding.page1.title onboarding.page1.text
[ "$(field onboarding.back enabled)" = False ] && [ "$(field onboarding.back alpha)" = 0.0 ] || fail "Back shows on page 1"
shot page1

# The demo beat was installed at this start and is listed under the sheet.
[ -f "$DEMO" ] || fail "the demo session was not installed into Demo Sessions"
[ -d "$HOME/Music/Korimbale/Demo Sessions/Star Wars Beat/Audio" ] || fail "the demo session has no Audio folder"
[ "$(gui_setting has_installed_demo_sessions)" = true ] || fail "the demo install was not noted"
showing "session.row.Star Wars Beat" || fail "the start screen does not list the demo session"

click onboarding.next
expect_page 2
[ "$(field onboarding.page2.title text)" = "How the assistant works" ] || fail "page 2's title: $(field onboarding.page2.title text)"
[ "$(field onboarding.step1.title text)" = "Drop in your stems" ] || fail "the first step"
[ "$(field onboarding.step2.title text)" = "Add your own key" ] || fail "the second step: $(field onboarding.step2.title text)"
field onboarding.step2.description text | grep -q "Provider Keys" || fail "the second step does not say where the key goes"
no_auto_mix onboarding.page2.title onboarding.step1.title onboarding.step2.title onboarding.step2.description onboarding.step3.title onboarding.step3.description
sleep 0.5
shot page2
click onboarding.back
expect_page 1
click onboarding.next
expect_page 2
# Return after a click on Next presses nothing again: still page 2.
xdotool key Return
sleep 1
expect_page 2
click onboarding.next
expect_page 3
[ "$(field onboarding.next enabled)" = False ] && [ "$(field onboarding.next alpha)" = 0.0 ] || fail "Next shows on the last page"
field onboarding.page3.text text | grep -q "ask the assistant" || fail "page 3: $(field onboarding.page3.text text)"
no_auto_mix onboarding.page3.title onboarding.page3.text
sleep 0.5
shot page3

# "Let's Go": the sheet goes, and the next start shows none.
[ "$(gui_setting has_completed_onboarding)" = true ] && fail "completed before a way out was taken"
click "Let's Go"
wait_for "the sheet to go" sh -c "! '$PROBE' '$APP_PID' locate onboarding.sheet >/dev/null 2>&1"
wait_for "the completed flag" sh -c "grep -q 'has_completed_onboarding\" val=\"true' '$XDG_CONFIG_HOME/Korimbale/settings.xml'"
shot done
stop
start
sleep 1
showing onboarding.sheet && fail "the sheet shows again after Let's Go"
[ -f "${DEMO%.dravoedit} 2.dravoedit" ] && fail "the demo was installed a second time"
stop

# At every start when asked: the close button on page 2 ends it too.
python3 - "$XDG_CONFIG_HOME/Korimbale/settings.xml" "${KORIMBALE_SETTINGS_PREFIX:-api.korimbale.invalid}" <<'PY'
import sys
path, prefix = sys.argv[1], sys.argv[2]
text = open(path).read().replace("</PROPERTIES>", '  <VALUE name="%s.always_show_onboarding" val="true"/>\n</PROPERTIES>' % prefix)
open(path, "w").write(text)
PY
start
wait_for "the sheet asked for at every start" showing onboarding.sheet
expect_page 1
click onboarding.next
expect_page 2
click onboarding.close
wait_for "the sheet to close" sh -c "! '$PROBE' '$APP_PID' locate onboarding.sheet >/dev/null 2>&1"
showing session.browser || fail "closing the sheet left the start screen"
stop

# "Open a Demo Beat" opens the installed demo session in the session window.
start
wait_for "the sheet" showing onboarding.sheet
click onboarding.next
click onboarding.next
expect_page 3
click "Open a Demo Beat"
wait_for "the session window" showing session.window
[ "$(field session.window.title text)" = "Star Wars Beat" ] || fail "the session opened is \"$(field session.window.title text)\""
showing onboarding.sheet && fail "the sheet stays over the demo"
sleep 1
shot demo
stop

# A first start where an account service is configured (none answers here;
# the pages only need to know there is one): Auto-Mix, as the sheet offers it.
printf '{"APIBaseURL": "http://127.0.0.1:9", "Auth0Domain": "http://127.0.0.1:9", "Auth0ClientId": "onboarding-client"}\n' >"$XDG_CONFIG_HOME/Korimbale/properties.json"
rm -f "$XDG_CONFIG_HOME/Korimbale/settings.xml"
start
wait_for "the sheet where Auto-Mix can run" showing onboarding.sheet
expect_page 1
[ "$(field onboarding.page1.title text)" = "Mix your beats in one click" ] || fail "page 1's title with an account service: $(field onboarding.page1.title text)"
shot auto-mix-page1
click onboarding.next
expect_page 2
[ "$(field onboarding.page2.title text)" = "How Auto-Mix works" ] || fail "page 2's title with an account service"
[ "$(field onboarding.step2.title text)" = "Hit Auto-Mix" ] || fail "the second step with an account service"
sleep 0.5
shot auto-mix-page2
click onboarding.next
expect_page 3
field onboarding.page3.text text | grep -q "select Auto-Mix" || fail "page 3 with an account service: $(field onboarding.page3.text text)"
sleep 0.5
shot auto-mix-page3
click onboarding.close
wait_for "the sheet to close" sh -c "! '$PROBE' '$APP_PID' locate onboarding.sheet >/dev/null 2>&1"
echo "onboarding ($MODE): screenshots in $OUT"
