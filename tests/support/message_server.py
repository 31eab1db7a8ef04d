#!/usr/bin/env python3
"""A scriptable UDP message server for tests and the demo.

Usage: message_server.py [--port N] [--log FILE] [--script FILE]
                         [--version N] [--news TEXT]

It listens on 127.0.0.1, on port N or (without --port, or with 0) on a port
the system picks, and prints "PORT <n>" as its first line. It tells the
requests apart by their text and answers them:

  "$1login..."        "$login_ok$"
  "$query_news$"      "$NEW_MSG_VERSION" + four filler characters "xxxx" +
                      the version (--version, default 1) + "$"
  "$query_get_news$"  "$" followed by the news text (--news, UTF-8)
  "$logout$", others  no answer

--script names a JSON file, read again for every datagram, so a test can
change the answers while the server runs (replace the file in one rename).
Its keys name a request ("login", "query_news", "query_get_news", "logout",
"other"); a value chooses that request's answer instead of the one above:

  {"silent": true}          no answer
  {"hex": "2431..."}        exactly these bytes ("" sends an empty datagram)
  {"from_other_port": true} (with either of the above or alone) the answer
                            leaves from another socket, so from another port
  {"burst": {"id": K, "count": N, "hex": "..."}}
                            (with any of the above or alone) before the
                            answer, N datagrams of these bytes go to the
                            sender from the server's own socket: a flood from
                            the server's address. Each id floods once, at the
                            first such request after it appears.

--log names a file to which every datagram received is appended as one JSON
line, before it is answered: {"time": <seconds>, "hex": <the bytes>, "port":
<the sender's port>}. The time is the system's receive time stamp of the
datagram (wall clock), taken when it reached the socket, so a server that is
slow to read does not bunch its datagrams together. A flood that has been
sent adds the line {"burst": K, "count": N, "time": <seconds>}, with the
wall clock when its last datagram had left.
"""

import argparse
import json
import socket
import struct
import sys
import time

# Linux: SO_TIMESTAMPNS, also the type of its control message.
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


def request_kind(data):
    if data.startswith(b"$1login"):
        return "login"
    if data == b"$query_news$":
        return "query_news"
    if data == b"$query_get_news$":
        return "query_get_news"
    if data == b"$logout$":
        return "logout"
    return "other"


def default_answer(kind, args):
    if kind == "login":
        return b"$login_ok$"
    if kind == "query_news":
        return ("$NEW_MSG_VERSIONxxxx%d$" % args.version).encode("ascii")
    if kind == "query_get_news":
        return b"$" + args.news.encode("utf-8")
    return None


def read_script(path):
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def answer_for(kind, args, rule):
    """(bytes or None, from another port)"""
    if rule is None:
        return default_answer(kind, args), False
    other_port = bool(rule.get("from_other_port"))
    if rule.get("silent"):
        return None, other_port
    if "hex" in rule:
        return bytes.fromhex(rule["hex"]), other_port
    return default_answer(kind, args), other_port


def arrival_time(ancillary):
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(payload) >= 16:
            seconds, nanoseconds = struct.unpack("qq", payload[:16])
            return seconds + nanoseconds / 1e9
    return time.time()


def record(path, data, sender, when):
    if not path:
        return
    entry = {"time": when, "hex": data.hex(), "port": sender[1]}
    with open(path, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry) + "\n")


def flood(server, sender, rule, done, log_path):
    """Sends the rule's burst to the sender once per burst id."""
    burst = (rule or {}).get("burst")
    if not burst or burst.get("id") in done:
        return
    done.add(burst.get("id"))
    data = bytes.fromhex(burst.get("hex", ""))
    for _ in range(int(burst.get("count", 0))):
        try:
            server.sendto(data, sender)
        except OSError:
            pass  # a flood goes on whatever the receiver does
    if log_path:
        entry = {"burst": burst.get("id"), "count": burst.get("count"), "time": time.time()}
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default="")
    parser.add_argument("--script", default="")
    parser.add_argument("--version", type=int, default=1)
    parser.add_argument("--news", default="")
    args = parser.parse_args()

    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    server.bind(("127.0.0.1", args.port))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    print("PORT %d" % server.getsockname()[1], flush=True)

    bursts_done = set()
    while True:
        data, ancillary, _, sender = server.recvmsg(65535, socket.CMSG_SPACE(16))
        record(args.log, data, sender, arrival_time(ancillary))
        rule = read_script(args.script).get(request_kind(data))
        flood(server, sender, rule, bursts_done, args.log)
        answer, other_port = answer_for(request_kind(data), args, rule)
        if answer is not None:
            (other if other_port else server).sendto(answer, sender)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
