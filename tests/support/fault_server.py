#!/usr/bin/env python3
"""A small HTTP server that misbehaves on purpose, for tests of HTTP clients.

Usage: fault_server.py DOCUMENT_ROOT REQUEST_LOG

It listens on 127.0.0.1 on a port the system picks and prints "PORT <n>" as
its first line. The first segment of the request path chooses the behaviour,
the rest names a file under DOCUMENT_ROOT:

  /ok/NAME         200 with the file and its length; one "bytes=a-b" or
                   "bytes=a-" range is answered with 206 and that slice
  /norange/NAME    200 with the whole file, whatever Range says
  /rangeshifted/NAME  a range "bytes=a-b" gets 206 with the bytes a+1 to b+1,
                   and a Content-Range that says so
  /rangelonger/NAME   a range gets 206 with a Content-Range naming exactly
                   that range, but a body (and Content-Length) 100 bytes longer
  /rangeshorter/NAME  the same with a body one byte shorter than the range
                   (all three answer a request without a range as /ok/ does)
  /nolength/NAME   no Content-Length (HEAD and GET); GET sends the whole file,
                   ignoring Range, and closes the connection to end it
  /cut/NAME        announces the whole length, sends the first half, closes
  /chunked/NAME    200 with the file in two chunks (Transfer-Encoding:
                   chunked), no Content-Length
  /redirect/NAME   302 to /ok/NAME
  /status/CODE/NAME  the status CODE with a short body
  /stall/NAME      reads the request and never answers
  /hold/NAME       reads the request and answers nothing until the server is
                   released (SIGUSR1), then 200 with the whole file; a
                   request that comes after the release is answered at once
  /stallbody/NAME  sends the headers and the first half, then nothing more
  /endless/NAME    200 without Content-Length, then line breaks without end
                   (until the client goes); NAME need not exist

Every request is appended to REQUEST_LOG as one JSON line before it is
answered: method, target, Range header, the status about to be sent and all
headers in the order received. Every reply closes its connection.
"""

import json
import os
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

ROOT = ""
LOG_PATH = ""
LOG_LOCK = threading.Lock()
NEVER = threading.Event()
RELEASED = threading.Event()


def parse_range(value, size):
    """(start, end) inclusive for one "bytes=a-b" or "bytes=a-"; None otherwise."""
    if not value or not value.startswith("bytes=") or "," in value:
        return None
    first, _, last = value[len("bytes="):].partition("-")
    if not first.isdigit() or (last and not last.isdigit()):
        return None
    start = int(first)
    end = min(int(last), size - 1) if last else size - 1
    if start > end:
        return None
    return start, end


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.serve(with_body=True)

    def do_HEAD(self):
        self.serve(with_body=False)

    def record(self, status):
        entry = {
            "method": self.command,
            "target": self.path,
            "range": self.headers.get("Range", ""),
            "status": status,
            "headers": [[k, v] for k, v in self.headers.items()],
        }
        with LOG_LOCK, open(LOG_PATH, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def read_file(self, name):
        path = os.path.join(ROOT, unquote(name))
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def serve(self, with_body):
        self.close_connection = True
        parts = self.path.split("/", 2)
        mode = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if mode == "status":
            code, _, _ = rest.partition("/")
            status = int(code) if code.isdigit() else 500
            self.record(status)
            return self.reply(status, b"status %d\n" % status, with_body)
        if mode == "endless":
            self.record(200)
            return self.mode_endless(with_body)
        if mode == "redirect":
            self.record(302)
            return self.reply(302, b"moved\n", with_body, [("Location", "/ok/" + rest)])
        data = self.read_file(rest)
        if data is None:
            self.record(404)
            return self.reply(404, b"not found\n", with_body)
        handler = MODES.get(mode)
        if handler is None:
            self.record(400)
            return self.reply(400, b"unknown mode\n", with_body)
        handler(self, data, with_body)

    def reply(self, status, body, with_body, extra=(), length=None, send=None):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if length is not False:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        if with_body:
            self.wfile.write(body if send is None else send)
            self.wfile.flush()

    def mode_ok(self, data, with_body):
        span = parse_range(self.headers.get("Range"), len(data))
        if span is None:
            self.record(200)
            return self.reply(200, data, with_body)
        start, end = span
        self.record(206)
        content_range = "bytes %d-%d/%d" % (start, end, len(data))
        self.reply(206, data[start:end + 1], with_body, [("Content-Range", content_range)])

    def partial(self, data, with_body, shift=0, extra=0):
        """206 with bytes shifted from the range asked for, and a body longer or
        shorter than the range its Content-Range names."""
        span = parse_range(self.headers.get("Range"), len(data))
        if span is None:
            return self.mode_ok(data, with_body)
        start, end = span[0] + shift, min(span[1] + shift, len(data) - 1)
        self.record(206)
        content_range = "bytes %d-%d/%d" % (start, end, len(data))
        body = data[start:max(start, end + 1 + extra)]
        self.reply(206, body, with_body, [("Content-Range", content_range)])

    def mode_rangeshifted(self, data, with_body):
        self.partial(data, with_body, shift=1)

    def mode_rangelonger(self, data, with_body):
        self.partial(data, with_body, extra=100)

    def mode_rangeshorter(self, data, with_body):
        self.partial(data, with_body, extra=-1)

    def mode_norange(self, data, with_body):
        self.record(200)
        self.reply(200, data, with_body)

    def mode_nolength(self, data, with_body):
        self.record(200)
        self.reply(200, data, with_body, length=False)

    def mode_chunked(self, data, with_body):
        self.record(200)
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        if with_body:
            half = len(data) // 2
            for chunk in (data[:half], data[half:]):
                if chunk:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()

    def mode_cut(self, data, with_body):
        self.record(200)
        self.reply(200, data, with_body, send=data[: len(data) // 2])

    def mode_endless(self, with_body):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        if not with_body:
            return
        chunk = b"\n" * 65536
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass

    def mode_stall(self, data, with_body):
        self.record(0)
        NEVER.wait()

    def mode_hold(self, data, with_body):
        self.record(0)
        RELEASED.wait()
        self.reply(200, data, with_body)

    def mode_stallbody(self, data, with_body):
        self.record(200)
        self.reply(200, data, with_body, send=data[: len(data) // 2])
        NEVER.wait()


MODES = {
    "ok": Handler.mode_ok,
    "norange": Handler.mode_norange,
    "rangeshifted": Handler.mode_rangeshifted,
    "rangelonger": Handler.mode_rangelonger,
    "rangeshorter": Handler.mode_rangeshorter,
    "nolength": Handler.mode_nolength,
    "cut": Handler.mode_cut,
    "chunked": Handler.mode_chunked,
    "stall": Handler.mode_stall,
    "hold": Handler.mode_hold,
    "stallbody": Handler.mode_stallbody,
}


def main():
    global ROOT, LOG_PATH
    ROOT, LOG_PATH = sys.argv[1], sys.argv[2]
    # Set before the port is printed: the test may release at once.
    signal.signal(signal.SIGUSR1, lambda signum, frame: RELEASED.set())
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
