"""Replays statements recorded from the program's bridge straight in SQLite and times them.

    python3 replay_statements.py <database file> <readonly|copy> <repetitions>  < statements.json

stdin: a JSON array of {"query": text with $N placeholders, "values": [...]}, in sending order.
Each statement runs as the SQL group runs it: its own transaction (SQLite's defaults), foreign
keys on, every number bound as REAL. With "copy" the statements run on a fresh copy of the file
for each repetition (for statements that may write), else on the file opened read-only.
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
import time

source, mode, repetitions = sys.argv[1], sys.argv[2], int(sys.argv[3])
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
for repetition in range(repetitions):
    if mode == "copy":
        file = source + ".replay"
        shutil.copyfile(source, file)
        db = sqlite3.connect(file, isolation_level=None)
    else:
        file = None
        db = sqlite3.connect(f"file:{source}?mode=ro", uri=True, isolation_level=None)
    db.execute("PRAGMA foreign_keys = ON")
    rows_now = []
    spent = 0.0
    for index, (query, values) in enumerate(prepared):
        started = time.perf_counter()
        cursor = db.execute(query, values)
        rows = cursor.fetchall()
        took = (time.perf_counter() - started) * 1000
        each[index].append(took)
        spent += took
        names = [column[0] for column in cursor.description] if cursor.description else []
        rows_now.append([dict(zip(names, row)) for row in rows])
    totals.append(spent)
    db.close()
    if file:
        os.remove(file)
    if answers is None:
        answers = rows_now
print(json.dumps({"total": statistics.median(totals), "each": [statistics.median(t) for t in each], "rows": answers}))
