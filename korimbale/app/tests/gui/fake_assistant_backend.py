#!/usr/bin/env python3
"""The messages provider and the backend's chat history, faked on 127.0.0.1
for the GUI tests of the assistant.

  fake_assistant_backend.py PORT_FILE LOG_FILE SCRIPT.json

SCRIPT.json says what to answer:
  {"replies": [{"match": "slowly", "text": "...", "delay": 20}, {"text": "..."}],
   "sessions": [{"session_id": "agent-7", "title": "..."}],
   "messages": [{"id": "m1", "role": "user", "content": "..."}]}
A request to the messages endpoint gets the text of the first reply whose
"match" is in the request (a reply without one matches everything), after
its "delay" in seconds. Every request and its key, and every history fetch,
go to LOG_FILE as a line of JSON. The port is written to PORT_FILE once the
server listens."""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file, script_file = sys.argv[1], sys.argv[2], sys.argv[3]
with open(script_file) as f:
    script = json.load(f)


def record(entry):
    with open(log_file, "a") as log:
        log.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        if self.path.startswith("/korimbale/sessions/messages"):
            record({"history": self.path})
            self.answer(200, {"messages": script.get("messages", [])})
        elif self.path.startswith("/korimbale/sessions"):
            self.answer(200, script.get("sessions", []))
        else:
            self.answer(404, {"error": "not here"})

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        if self.path != "/v1/messages":
            self.answer(404, {"error": "not here"})
            return
        request = body["messages"][0]["content"].rsplit("User request: ", 1)[-1]
        record({"request": request, "key": self.headers.get("x-api-key", "")})
        reply = next((r for r in script.get("replies", []) if r.get("match", "") in request), {"text": ""})
        time.sleep(reply.get("delay", 0))
        self.answer(200, {"id": "m1", "type": "message", "role": "assistant",
                          "content": [{"type": "text", "text": reply["text"]}], "model": "claude-test",
                          "stop_reason": "end_turn", "usage": {"input_tokens": 1, "output_tokens": 1}})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
