#!/usr/bin/env python3
"""Another SQLite client of a database, as a shop program or the sqlite3 tool would be, driven a line at a
time on stdin; each command answers one line on stdout.

  sql <statement>   runs it on the peer's connection: "ok", "ok <first value>", "busy" or "error <text>"
  loop <script>     from now on commits "BEGIN IMMEDIATE; <script>; COMMIT" over and over on a second
                    connection, {i} in the script counting up: "started"
  stop              ends the loop: "accepted <i> <i> ..." (those whose COMMIT succeeded), then "refused <n>"
"""
import sqlite3
import sys
import threading
import time

database = sys.argv[1]
# A short busy timeout: a locked database is a refusal, not a wait.
peer = sqlite3.connect(database, isolation_level=None, timeout=0.05, check_same_thread=False)


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Loop(threading.Thread):
    def __init__(self, script):
        super().__init__(daemon=True)
        self.script = script
        self.running = True
        self.accepted = []
        self.refused = 0

    def run(self):
        db = sqlite3.connect(database, isolation_level=None, timeout=0.02)
        i = 0
        while self.running:
            i += 1
            try:
                db.executescript("BEGIN IMMEDIATE; " + self.script.replace("{i}", str(i)) + "; COMMIT;")
                self.accepted.append(i)
                time.sleep(0.005)  # a shop program between two sales, not a tight loop
            except sqlite3.Error:
                self.refused += 1
                try:
                    db.execute("ROLLBACK")
                except sqlite3.Error:
                    pass
        db.close()


loop = None
for line in sys.stdin:
    command, _, argument = line.rstrip("\n").partition(" ")
    if command == "sql":
        try:
            row = peer.execute(argument).fetchone()
            say("ok" if row is None else "ok " + str(row[0]))
        except sqlite3.OperationalError as error:
            say("busy" if "locked" in str(error) or "busy" in str(error) else "error " + str(error))
        except sqlite3.Error as error:
            say("error " + str(error))
    elif command == "loop":
        loop = Loop(argument)
        loop.start()
        say("started")
    elif command == "stop":
        loop.running = False
        loop.join()
        say("accepted " + " ".join(str(i) for i in loop.accepted))
        say("refused " + str(loop.refused))
    else:
        say("error unknown command " + command)
