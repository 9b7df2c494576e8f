#!/usr/bin/env python3
"""Reads the program's calendar export with python3-icalendar, a reader we did not write,
and checks every pending reminder stands at the right instant with its repeat and alarm."""
import datetime as dt
import json
import os
import subprocess
import sys
import tempfile
import zoneinfo

import icalendar

exporter = sys.argv[1]
zone = "Europe/Madrid"
local = zoneinfo.ZoneInfo(zone)
now = "2027-03-20T12:00:00"

reminders = [
    # id, text, due, repeat, done, expected RRULE
    ("a" * 32, "Dentista, ñandú 🦆; \"sí\"", "2027-03-28T09:30:00", None, False, None),  # after the spring change
    ("b" * 32, "Cada día", "2027-03-21T08:00:00", {"kind": "daily", "every": 1}, False,
     {"FREQ": ["DAILY"]}),
    ("c" * 32, "Cada 3 días", "2027-10-30T21:00:00", {"kind": "daily", "every": 3}, False,
     {"FREQ": ["DAILY"], "INTERVAL": [3]}),
    ("d" * 32, "Semanal", "2027-03-22T18:00:00", {"kind": "weekly", "every": 1, "weekdays": [0, 2, 6]}, False,
     {"FREQ": ["WEEKLY"], "BYDAY": ["SU", "MO", "WE"]}),
    ("e" * 32, "Cada 45 min", "2027-03-20T12:30:00", {"kind": "interval", "every": 45}, False,
     {"FREQ": ["MINUTELY"], "INTERVAL": [45]}),
    ("f" * 32, "Cada 2 horas", "2027-03-20T13:00:00", {"kind": "interval", "every": 120}, False,
     {"FREQ": ["HOURLY"], "INTERVAL": [2]}),
    ("0" * 32, "Ya hecho", "2027-03-19T10:00:00", None, True, None),
]


def record(r):
    rid, text, due, repeat, done, _ = r
    return {"id": rid, "text": text, "due": due, "repeat": repeat, "snooze_until": None,
            "done_at": "2027-03-19T10:05:00" if done else None, "created_at": "2027-03-01T00:00:00",
            "priority": "normal"}


failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "reminders.json")
    out = os.path.join(tmp, "export.ics")
    with open(src, "w", encoding="utf-8") as f:
        json.dump([record(r) for r in reminders], f, ensure_ascii=False)
    env = dict(os.environ, TZ=zone)
    subprocess.run([exporter, src, out, now], check=True, env=env)
    with open(out, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())

events = {str(e["UID"]): e for e in cal.walk("VEVENT")}
zones = [str(z["TZID"]) for z in cal.walk("VTIMEZONE")]
expect(zones == [zone], f"one VTIMEZONE for {zone}, got {zones}")
expect(len(events) == 6, f"six events, got {len(events)}")
for rid, text, due, repeat, done, rrule in reminders:
    uid = rid + "@wobblet"
    if done:
        expect(uid not in events, f"{text}: a done reminder is not exported")
        continue
    event = events.get(uid)
    if event is None:
        failures.append(f"{text}: no event with UID {uid}")
        continue
    expect(str(event["SUMMARY"]) == text, f"{text}: summary {event['SUMMARY']!r}")
    start = event.decoded("DTSTART")
    wanted = dt.datetime.fromisoformat(due).replace(tzinfo=local)
    expect(start.tzinfo is not None and start.astimezone(dt.timezone.utc) == wanted.astimezone(dt.timezone.utc),
           f"{text}: DTSTART {start!r} is not {wanted.isoformat()}")
    got_rule = {k: list(v) for k, v in event["RRULE"].items()} if "RRULE" in event else None
    if got_rule and "BYDAY" in got_rule:
        got_rule["BYDAY"] = sorted(got_rule["BYDAY"], key=["SU", "MO", "TU", "WE", "TH", "FR", "SA"].index)
    expect(got_rule == rrule, f"{text}: RRULE {got_rule} is not {rrule}")
    alarms = event.walk("VALARM")
    expect(len(alarms) == 1 and str(alarms[0]["ACTION"]) == "DISPLAY", f"{text}: one display alarm")
    if alarms:
        expect(alarms[0].decoded("TRIGGER") == dt.timedelta(0), f"{text}: the alarm is at the start")

for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
