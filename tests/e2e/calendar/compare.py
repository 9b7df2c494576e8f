#!/usr/bin/env python3
"""compare.py EXPECTED ACTUAL: the reminders of ACTUAL (a reminders.json, with the line ends
of either system) are those of EXPECTED, record by record, apart from created_at (the time of
the import)."""
import json
import sys


def records(path):
    with open(path, "rb") as f:
        items = json.loads(f.read().decode("utf-8"))
    for r in items:
        r.pop("created_at", None)
    return items


expected, actual = records(sys.argv[1]), records(sys.argv[2])
if expected != actual:
    print("expected:\n" + json.dumps(expected, ensure_ascii=False, indent=2))
    print("got:\n" + json.dumps(actual, ensure_ascii=False, indent=2))
    sys.exit(1)
print(f"{len(actual)} reminders as expected")
