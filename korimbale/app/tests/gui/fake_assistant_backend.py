#!/usr/bin/env python3
"""The messages provider, the backend's chat history and its agent socket,
faked on 127.0.0.1 for the GUI tests of the assistant.

  fake_assistant_backend.py PORT_FILE LOG_FILE SCRIPT.json

SCRIPT.json says what to answer:
  {"replies": [{"match": "slowly", "text": "...", "delay": 20}, {"text": "..."}],
   "sessions": [{"session_id": "agent-7", "title": "..."}],
   "messages": [{"id": "m1", "role": "user", "content": "..."}],
   "agent": [{"match": "slowly", "hold": true},
             {"calls": [["mixing_operation", {"operation": "mute_track"}]], "output": "...",
              "trailer": "...", "session_id": "agent-42"}]}
The agent socket answers the first turn whose "match" is in the request: its
tool calls one at a time, a second apart, each after the result of the one
before; then a final reply whose output is "output", else the results'
messages joined, followed by "trailer"; a turn that holds sends one delta
and no final. Each request goes to LOG_FILE (its bearer, the conversation
id it continues, whether it had a system prompt), each tool result to
LOG_FILE + ".results", each close code the client sent to
LOG_FILE + ".closes".
A request to the messages endpoint, or to the chat-completions one (a
server of one's own), gets the text of the first reply whose "match" is in
the request (a reply without one matches everything), after its "delay" in
seconds; "status" answers that HTTP status instead. A request to the
text-to-audio endpoint gets the bytes of the file "audio" names, as
"audio/wav", and goes to LOG_FILE with its bearer. The stem separation's
upload is taken whole; then, as the file LOG_FILE + ".hold" says (else
"split"), the split never answers ("split"), or it lists one stem whose
download sends its first bytes and no more ("download") or the whole of
what was uploaded ("none"): each of their requests goes to
LOG_FILE + ".stems" as a line of JSON. Every request and its
key, and every history fetch, go to LOG_FILE as a line of JSON. The port is written to PORT_FILE once the
server listens."""
import base64
import hashlib
import json
import os
import struct
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file, script_file = sys.argv[1], sys.argv[2], sys.argv[3]
with open(script_file) as f:
    script = json.load(f)


UPLOAD = "/korimbale/upload/audio/up-1"
uploaded = bytearray()


def record(entry, path=None):
    with open(path or log_file, "a") as log:
        log.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # The agent's WebSocket: a client message (its frames joined), or the
    # code of the close the client sent.
    def receive(self):
        message = b""
        while True:
            head = self.rfile.read(2)
            if len(head) < 2:
                return None, None
            length = head[1] & 127
            if length == 126:
                length = struct.unpack(">H", self.rfile.read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self.rfile.read(8))[0]
            mask = self.rfile.read(4) if head[1] & 128 else b"\0\0\0\0"
            data = bytes(b ^ mask[i % 4] for i, b in enumerate(self.rfile.read(length)))
            opcode = head[0] & 15
            if opcode == 8:
                self.send_frame(data[:2], 8)
                return None, struct.unpack(">H", data[:2])[0] if len(data) >= 2 else 1005
            if opcode in (0, 1, 2):
                message += data
                if head[0] & 128:
                    return message.decode(), None

    def send_frame(self, data, opcode=1):
        length = len(data)
        head = bytes([0x80 | opcode])
        if length < 126:
            head += bytes([length])
        elif length < 65536:
            head += bytes([126]) + struct.pack(">H", length)
        else:
            head += bytes([127]) + struct.pack(">Q", length)
        self.wfile.write(head + data)
        self.wfile.flush()

    def send_json(self, kind, data):
        self.send_frame(json.dumps({"type": kind, "data": data}).encode())

    def until_closed(self):
        while True:
            text, code = self.receive()
            if text is None:
                record({"close": code}, log_file + ".closes")
                return

    def agent(self):
        key = self.headers["Sec-WebSocket-Key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", base64.b64encode(hashlib.sha1(key.encode()).digest()).decode())
        self.end_headers()
        self.wfile.flush()
        text, _ = self.receive()
        request = json.loads(text)["data"]
        record({"request": request["input"], "bearer": self.headers.get("Authorization", ""),
                "session": request["session_id"], "system": "system_prompt" in request})
        turn = next((t for t in script.get("agent", []) if t.get("match", "") in request["input"]), {})
        if turn.get("hold"):
            self.send_json("text_delta", {"content": "Taking my time."})
            self.until_closed()
            return
        said = []
        for number, (name, arguments) in enumerate(turn.get("calls", [])):
            time.sleep(turn.get("pause", 1.0))
            self.send_json("tool_call", {"tool_call_id": "c%d" % number, "tool_name": name, "arguments_json": json.dumps(arguments)})
            text, code = self.receive()
            if text is None:
                record({"close": code}, log_file + ".closes")
                return
            result = json.loads(text)["data"]
            record({"tool": name, "success": result["success"], "result": result["result_json"]}, log_file + ".results")
            said.append(json.loads(result["result_json"]).get("message", ""))
        output = turn.get("output", " ".join(said) or "Done.") + turn.get("trailer", "")
        self.send_json("final", {"session_id": turn.get("session_id", "agent-42"), "output": output})
        self.until_closed()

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

    # The stem separation's upload and split.
    def stems(self, status, headers=()):
        record({"stems": self.command + " " + self.path}, log_file + ".stems")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_PATCH(self):
        uploaded.extend(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        self.stems(204, [("Upload-Offset", str(len(uploaded))), ("Tus-Resumable", "1.0.0")])

    def do_HEAD(self):
        self.stems(200, [("Upload-Offset", str(len(uploaded)))])

    def do_GET(self):
        if self.path == UPLOAD:
            self.stems(200, [("Upload-S3-Path", "uploads/take.wav"), ("Upload-Offset", str(len(uploaded)))])
            return
        if self.path.startswith("/files/"):
            record({"stems": "GET " + self.path}, log_file + ".stems")
            hold = log_file + ".hold"
            if os.path.exists(hold) and open(hold).read().strip() == "none":
                # The whole stem at once: the sound that was uploaded.
                self.send_response(200)
                self.send_header("Content-Type", "audio/wav")
                self.send_header("Content-Length", str(len(uploaded)))
                self.end_headers()
                self.wfile.write(bytes(uploaded))
                return
            # A stem that comes slowly: its head and a few bytes, then nothing.
            self.send_response(200)
            self.send_header("Content-Type", "audio/wav")
            self.send_header("Content-Length", "10000000")
            self.end_headers()
            self.wfile.write(b"RIFF")
            self.wfile.flush()
            while self.rfile.read(1):
                pass
            return
        if self.path == "/korimbale/agent/ws" and self.headers.get("Upgrade", "").lower() == "websocket":
            try:
                self.agent()
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif self.path.startswith("/korimbale/sessions/messages"):
            record({"history": self.path})
            self.answer(200, {"messages": script.get("messages", [])})
        elif self.path.startswith("/korimbale/sessions"):
            self.answer(200, script.get("sessions", []))
        else:
            self.answer(404, {"error": "not here"})

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/korimbale/upload/audio/":
            del uploaded[:]
            self.stems(201, [("Location", UPLOAD), ("Tus-Resumable", "1.0.0")])
            return
        if self.path == "/korimbale/stem-split":
            record({"stems": "POST " + self.path}, log_file + ".stems")
            hold = log_file + ".hold"
            if not os.path.exists(hold) or open(hold).read().strip() == "split":
                # The split that never comes: the client gives up or goes.
                while self.rfile.read(1):
                    pass
                return
            base = "http://127.0.0.1:%d/files/" % self.server.server_address[1]
            body = json.dumps({"song_id": "song-1", "stems": [{"stem_group": "vocals", "s3_url": base + "vocals.wav"}]}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == "/v2beta/audio/stable-audio-2/text-to-audio":
            record({"audio": len(raw), "bearer": self.headers.get("Authorization", "")})
            with open(script["audio"], "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "audio/wav")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        body = json.loads(raw or b"{}")
        if self.path == "/v1/chat/completions":
            request = body["messages"][-1]["content"]
            record({"request": request, "bearer": self.headers.get("Authorization", ""), "system": body["messages"][0]["content"] != ""})
            reply = next((r for r in script.get("replies", []) if r.get("match", "") in request), {"text": ""})
            time.sleep(reply.get("delay", 0))
            if reply.get("status", 200) != 200:
                self.answer(reply["status"], {"error": {"message": "refused", "type": "x"}})
                return
            self.answer(200, {"id": "c1", "object": "chat.completion", "created": int(time.time()), "model": "own-server",
                              "choices": [{"index": 0, "message": {"role": "assistant", "content": reply["text"]}, "finish_reason": "stop"}],
                              "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}})
            return
        if self.path != "/v1/messages":
            self.answer(404, {"error": "not here"})
            return
        request = body["messages"][0]["content"].rsplit("User request: ", 1)[-1]
        record({"request": request, "key": self.headers.get("x-api-key", "")})
        reply = next((r for r in script.get("replies", []) if r.get("match", "") in request), {"text": ""})
        time.sleep(reply.get("delay", 0))
        if reply.get("status", 200) != 200:
            self.answer(reply["status"], {"type": "error", "error": {"type": "authentication_error", "message": "invalid x-api-key"}})
            return
        self.answer(200, {"id": "m1", "type": "message", "role": "assistant",
                          "content": [{"type": "text", "text": reply["text"]}], "model": "claude-test",
                          "stop_reason": "end_turn", "usage": {"input_tokens": 1, "output_tokens": 1}})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
