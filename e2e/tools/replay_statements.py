"""Replays statements recorded from the program's bridge straight in SQLite and times them.

    python3 replay_statements.py <database file> <readonly|copy> <repetitions> [together] [with-open]  < statements.json

stdin: a JSON array of {"query": text with $N placeholders, "values": [...]}, in sending order.
Each statement runs as the SQL group runs it: its own transaction (SQLite's defaults), foreign
keys on, every number bound as REAL. With "copy" the statements run on a fresh copy of the file
for each repetition (for statements that may write), else on the file opened read-only.
With "together" each statement has a connection of its own (opened before the clock starts, as
the program's pool holds them open) and all start at once, as a screen sends reads together
over the pool's connections; "total" is then the time until the last one has answered.
With "with-open" the clock starts before the file is opened, for a figure that opens it too.
stdout: {"total": median ms of all statements together, "each": median ms per statement,
"rows": the rows each statement answered (objects keyed by column name), first repetition}.
"""
import json
import os
import re
import shutil
import sqlite3
import statistics
import sys
import threading
import time

source, mode, repetitions = sys.argv[1], sys.argv[2], int(sys.argv[3])
together = "together" in sys.argv[4:]
with_open = "with-open" in sys.argv[4:]
statements = json.load(sys.stdin)


def bound(value):
    # The SQL group binds every JSON number as a 64-bit float.
    if isinstance(value, bool) or value is None or isinstance(value, str):
        return value
    if isinstance(value, (int, float)):
        return float(value)
    return json.dumps(value)


prepared = [(re.sub(r"\$(\d+)", r"?\1", s["query"]), [bound(v) for v in s["values"]]) for s in statements]
totals, each, answers = [], [[] for _ in prepared], None


def connect(file):
    if file:
        db = sqlite3.connect(file, isolation_level=None, check_same_thread=False)
    else:
        db = sqlite3.connect(f"file:{source}?mode=ro", uri=True, isolation_level=None, check_same_thread=False)
    db.execute("PRAGMA foreign_keys = ON")
    return db


def run(db, index, rows_now):
    query, values = prepared[index]
    started = time.perf_counter()
    cursor = db.execute(query, values)
    rows = cursor.fetchall()
    took = (time.perf_counter() - started) * 1000
    each[index].append(took)
    names = [column[0] for column in cursor.description] if cursor.description else []
    rows_now[index] = [dict(zip(names, row)) for row in rows]
    return took


for repetition in range(repetitions):
    file = None
    if mode == "copy":
        file = source + ".replay"
        shutil.copyfile(source, file)
    rows_now = [None] * len(prepared)
    opening = time.perf_counter()
    if together:
        connections = [connect(file) for _ in prepared]
        threads = [threading.Thread(target=run, args=(db, index, rows_now)) for index, db in enumerate(connections)]
        started = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        totals.append((time.perf_counter() - (opening if with_open else started)) * 1000)
    else:
        connections = [connect(file)]
        opened = (time.perf_counter() - opening) * 1000 if with_open else 0.0
        totals.append(opened + sum(run(connections[0], index, rows_now) for index in range(len(prepared))))
    for db in connections:
        db.close()
    if file:
        os.remove(file)
    if answers is None:
        answers = rows_now
print(json.dumps({"total": statistics.median(totals), "each": [statistics.median(t) for t in each], "rows": answers}))
