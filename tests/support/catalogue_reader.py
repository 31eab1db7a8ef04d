#!/usr/bin/env python3
"""Another program using a catalogue database beside the client, for tests.

  catalogue_reader.py probe FILE
      Tries once, without waiting, to begin writing FILE. Prints "free" when
      it could (and gives the lock back at once), "locked" when a connection
      of another program holds the file.
  catalogue_reader.py read FILE
      Reads FILE again and again until it is stopped, waiting up to two
      seconds for a lock as a program with a busy time-out does. Prints
      "reading" once the first read succeeded; writes "error: <reason>" to
      stderr for every read that failed other than by waiting too long for a
      lock (a lock that was not where it should be shows up here).
  catalogue_reader.py crash FILE
      Rewrites every row of FILE in one transaction, with so small a cache
      that SQLite writes part of it into FILE itself, prints "crashing" and
      kills itself before the commit: FILE is left half-written, with the
      journal that would roll it back (a hot journal) beside it.
"""
import os
import signal
import sqlite3
import sys
import time


def probe(path):
    con = sqlite3.connect(path, timeout=0, isolation_level=None)
    try:
        con.execute("BEGIN IMMEDIATE")
    except sqlite3.OperationalError as e:
        print("locked" if "locked" in str(e) else "error: " + str(e), flush=True)
        return
    con.execute("ROLLBACK")
    print("free", flush=True)


def read(path):
    con = sqlite3.connect(path, timeout=2.0, isolation_level=None)
    announced = False
    while True:
        try:
            con.execute("SELECT count(*) FROM pic_new WHERE LCLT <> '' OR LMP3 <> ''").fetchall()
            if not announced:
                print("reading", flush=True)
                announced = True
        except sqlite3.OperationalError as e:
            if "locked" not in str(e):
                print("error: " + str(e), file=sys.stderr, flush=True)
        # Paced like a program that looks now and then, not a busy loop.
        time.sleep(0.005)


def crash(path):
    con = sqlite3.connect(path, isolation_level=None)
    con.execute("PRAGMA cache_size=2")
    con.execute("BEGIN")
    con.execute("UPDATE pic_new SET KT = hex(randomblob(400))")
    print("crashing", flush=True)
    os.kill(os.getpid(), signal.SIGKILL)


def main():
    modes = {"probe": probe, "read": read, "crash": crash}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        print(__doc__, file=sys.stderr)
        return 2
    modes[sys.argv[1]](sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
