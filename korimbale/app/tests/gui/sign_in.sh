#!/usr/bin/env bash
# Signing in as a person does, on the X display: the Account page's Sign In
# opens the sheet on a fake identity provider on 127.0.0.1, whose /authorize
# redirects to "korimbale://oauth/callback?code=...&state=..."; the sheet
# catches that navigation, the code is exchanged with the fake provider and
# backend, and the page shows the signed-in user (name, initials, address).
# The user is then in the test keyring, no token is in the log, and Sign Out
# removes the item and the sheet's web-engine folder (and nothing else).
# Where the web engine cannot start, the sign-in goes to the browser: the
# test then plays the browser (follows the redirect itself) and hands the
# callback to the program as the desktop would, by a second start.
# Screenshots in the build folder.
#   sign_in.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/account_common.sh"
gui_begin sign_in sign-in "$@"

account_server_begin "the fake identity provider" <<'PY'
import json, sys, os
from urllib.parse import urlparse, parse_qs
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file = sys.argv[1], sys.argv[2]

class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, what):
        with open(log_file, "a") as log:
            log.write(json.dumps(what) + "\n")

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlparse(self.path)
        query = parse_qs(url.query)
        if url.path == "/authorize":
            self.record({"authorize": {k: v[0] for k, v in query.items()}})
            target = "korimbale://oauth/callback?code=GUI-CODE&state=" + query["state"][0]
            if "redirect" in self.headers.get("User-Agent", "") or query.get("now"):
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            # The provider's page, which sends the browser on after 5 s.
            page = ("<html><body style='font-family:sans-serif;background:#fff'><h2>Sign in to Zorvi</h2>"
                    "<p>ada@example.org</p><meta http-equiv='refresh' content='5;url=" + target + "'></body></html>").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
        elif url.path == "/userinfo":
            self.record({"userinfo": self.headers.get("Authorization", "")})
            self.answer(200, {"sub": "auth0|gui", "email": "ada@example.org", "name": "Ada Lovelace"})
        else:
            self.answer(404, {"error": "not here"})

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        if self.path == "/oauth/token":
            form = parse_qs(body)
            self.record({"token": {k: v[0] for k, v in form.items()}})
            self.answer(200, {"access_token": "IDP-TOKEN-SECRET", "expires_in": 3600})
        elif self.path == "/korimbale/auth/signin":
            self.record({"signin": json.loads(body)})
            self.answer(200, {"token": "BACKEND-TOKEN-SECRET", "id": "u-gui"})
        else:
            self.answer(404, {"error": "not here"})

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
PY
printf '{"APIBaseURL": "%s", "Auth0Domain": "%s", "Auth0ClientId": "gui-client"}\n' "$BASE" "$BASE" >"$XDG_CONFIG_HOME/Korimbale/properties.json"
gui_settings has_completed_onboarding=true has_installed_demo_sessions=true
# Another program's web data beside ours stays untouched by the sign-out.
mkdir -p "$XDG_DATA_HOME/webkitgtk" && echo keep >"$XDG_DATA_HOME/webkitgtk/other-program"

# The browser, where the web engine cannot start: it writes down what it was given.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s" "$1" >"%s/opened"\n' "$WORK" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

"$PROGRAM" --uitesting >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for "the window" sh -c "xdotool search --onlyvisible --name '^Korimbale\$' >/dev/null 2>&1"
wait_for "the probe" test -S "$XDG_RUNTIME_DIR/korimbale-uitest-$APP_PID.sock"
WINDOW=$(visible_window '^Korimbale$')
key_until_shows Settings ctrl+comma
press settings.section.Account
wait_for "the Sign In button" showing settings.account.signIn
shot signed-out
press settings.account.signIn

# The sheet on the provider's page, or the browser when there is no web engine.
for _ in $(seq 1 100); do
  showing signIn.sheet 2>/dev/null && break
  showing settings.account.finishInBrowser 2>/dev/null && break
  sleep 0.1
done
if showing settings.account.finishInBrowser 2>/dev/null; then
  # No web engine here: the program opened the address with xdg-open (the
  # test's own, below). The test is the browser: it asks the provider and
  # hands the redirect over as the desktop would, by a second start.
  echo "sign_in: the web engine did not start here; signing in through the browser"
  shot browser
  wait_for "the address handed to the browser" test -s "$WORK/opened"
  LOCATION=$(python3 -c 'import http.client, sys, urllib.parse as u
p = u.urlparse(sys.argv[1]); c = http.client.HTTPConnection(p.netloc); c.request("GET", p.path + "?" + p.query + "&now=1")
print(c.getresponse().getheader("Location", ""))' "$(cat "$WORK/opened")")
  case "$LOCATION" in korimbale://oauth/callback\?*) ;; *) fail "the provider redirected to \"$LOCATION\"" ;; esac
  "$PROGRAM" "$LOCATION" >>"$WORK/second.log" 2>&1 || true
  WEB_ENGINE=0
else
  WEB_ENGINE=1
  sleep 2
  shot sheet
  showing signIn.sheet || fail "the sheet closed before the provider's page sent it on"
  hidden signIn.sheet.progress || fail "the progress indicator outlived its 1.5 s"
fi

wait_for "the signed-in user" sh -c "'$PROBE' '$APP_PID' find settings.account.name | grep -q 'Ada Lovelace'"
hidden signIn.sheet || fail "the sheet stayed open after the callback"
[ "$(text_of settings.account.initials)" = "AL" ] || fail "the initials read \"$(text_of settings.account.initials)\""
[ "$(text_of settings.account.email)" = "ada@example.org" ] || fail "the address reads \"$(text_of settings.account.email)\""
text_of settings.account.provider | grep -q "Signed in with Zorvi" || fail "no provider badge"
sleep 0.3
shot signed-in

# The provider saw PKCE and one exchange of the code; nothing secret in the log.
python3 - "$WORK/requests.log" <<'PY' || fail "the requests were not as a sign-in makes them"
import json, sys, base64, hashlib
lines = [json.loads(l) for l in open(sys.argv[1])]
auth = [l["authorize"] for l in lines if "authorize" in l]
tokens = [l["token"] for l in lines if "token" in l]
assert len(auth) == 1 and len(tokens) == 1, (len(auth), len(tokens))
a, t = auth[0], tokens[0]
assert a["redirect_uri"] == "korimbale://oauth/callback" and a["code_challenge_method"] == "S256", a
challenge = base64.urlsafe_b64encode(hashlib.sha256(t["code_verifier"].encode()).digest()).decode().rstrip("=")
assert challenge == a["code_challenge"], "the verifier does not match the challenge"
assert t["code"] == "GUI-CODE" and "client_secret" not in t, t
assert any(l.get("signin", {}).get("access_token") == "IDP-TOKEN-SECRET" for l in lines)
PY
grep -q "SECRET\|GUI-CODE" "$WORK/app.log" && fail "a token or the code reached the log"
secret-tool lookup xdg:schema com.korimbale.Secret service "$KEYRING_SERVICE" account current_user | grep -q "BACKEND-TOKEN-SECRET" ||
  fail "the signed-in user is not in the keyring"
grep -rq "BACKEND-TOKEN-SECRET" "$XDG_CONFIG_HOME" && fail "the token reached the settings files"
[ "$WEB_ENGINE" = 0 ] || [ -d "$XDG_DATA_HOME/Korimbale/SignInWebData" ] || fail "the sheet's web engine kept nothing in its own folder"

press settings.account.signOut
wait_for "the signed-out page" showing settings.account.signIn
wait_for "the web data removed" sh -c "! test -e '$XDG_DATA_HOME/Korimbale/SignInWebData'"
[ -f "$XDG_DATA_HOME/webkitgtk/other-program" ] || fail "the sign-out removed another program's web data"
secret-tool lookup xdg:schema com.korimbale.Secret service "$KEYRING_SERVICE" account current_user >/dev/null 2>&1 &&
  fail "the sign-out left the user in the keyring"
shot signed-out-again
echo "sign_in: the sheet caught the provider's redirect, the page showed the signed-in user, and sign-out removed the user and the sheet's own web data"
