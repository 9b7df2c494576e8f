#!/usr/bin/env python3
"""Counts what writers of reminders.json acknowledged against what the file holds.

    count_records.py [--strict] REMINDERS_JSON LABEL ACKS...

Each ACKS file lists, one a line, the text of a record its writer was told was written. Prints
"LABEL: N acknowledged, D on disk, K kept beside, L lost, X doubled" (kept beside: in a copy
"reminders.json.unseen-…" or "….unreadable-…" only). Ends with 1 when one is lost or doubled,
or, with --strict, kept beside instead of in the file.
"""
import glob
import json
import os
import sys


def texts(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return []
    return [r.get("text") for r in data if isinstance(r, dict)] if isinstance(data, list) else []


def main(argv):
    strict = argv[:1] == ["--strict"]
    if strict:
        argv = argv[1:]
    path, label, acks = argv[0], argv[1], argv[2:]
    on_disk = {}
    for t in texts(path):
        on_disk[t] = on_disk.get(t, 0) + 1
    beside = set()
    for copy in glob.glob(path + ".unseen-*") + glob.glob(path + ".unreadable-*"):
        beside.update(texts(copy))
    acknowledged = []
    for name in acks:
        if os.path.exists(name):
            with open(name, encoding="utf-8") as f:
                acknowledged += [line.rstrip("\n") for line in f if line.strip()]
    disk = [t for t in acknowledged if t in on_disk]
    kept = [t for t in acknowledged if t not in on_disk and t in beside]
    lost = [t for t in acknowledged if t not in on_disk and t not in beside]
    doubled = [t for t in disk if on_disk[t] > 1]
    print("%s: %d acknowledged, %d on disk, %d kept beside, %d lost, %d doubled"
          % (label, len(acknowledged), len(disk), len(kept), len(lost), len(doubled)))
    if lost:
        print("  lost: " + ", ".join(lost[:20]))
    if doubled:
        print("  doubled: " + ", ".join(sorted(set(doubled))[:20]))
    return 1 if lost or doubled or (strict and kept) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
