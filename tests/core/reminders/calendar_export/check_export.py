#!/usr/bin/env python3
"""Reads the program's calendar export with python3-icalendar, a reader we did not write,
and checks every pending reminder stands at the right instant with its repeat and alarm, and
that python3-dateutil's rrule gives the same next five occurrences as the program."""
import datetime as dt
import json
import os
import subprocess
import sys
import tempfile
import zoneinfo

import icalendar
from dateutil import rrule as dateutil_rrule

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
    ("1" * 32, "Alquiler", "2027-04-01T09:00:00", {"kind": "monthly", "every": 1, "day": 1}, False,
     {"FREQ": ["MONTHLY"], "BYMONTHDAY": [1]}),
    ("2" * 32, "Nómina", "2027-03-31T09:00:00", {"kind": "monthly", "every": 1, "day": 31}, False,
     {"FREQ": ["MONTHLY"], "BYMONTHDAY": [28, 29, 30, 31], "BYSETPOS": [-1]}),
    ("3" * 32, "Facturas", "2027-03-31T20:00:00",
     {"kind": "monthly", "every": 2, "day": -1, "until": "2027-11-30T23:59:59"}, False,
     {"FREQ": ["MONTHLY"], "INTERVAL": [2], "BYMONTHDAY": [-1], "UNTIL": "2027-11-30T23:59:59"}),
    ("4" * 32, "Reunión", "2027-04-05T10:00:00", {"kind": "monthly", "every": 1, "week": 1, "weekday": 0}, False,
     {"FREQ": ["MONTHLY"], "BYDAY": ["1MO"]}),
    ("5" * 32, "Caja", "2027-03-26T18:00:00", {"kind": "monthly", "every": 1, "week": -1, "weekday": 4}, False,
     {"FREQ": ["MONTHLY"], "BYDAY": ["-1FR"]}),
    ("6" * 32, "Bisiesto", "2028-02-29T09:00:00", {"kind": "yearly", "every": 1, "month": 2, "day": 29}, False,
     {"FREQ": ["YEARLY"], "BYMONTH": [2], "BYMONTHDAY": [28, 29], "BYSETPOS": [-1]}),
    ("7" * 32, "Pilar", "2027-10-12T09:00:00", {"kind": "yearly", "every": 2, "month": 10, "day": 12}, False,
     {"FREQ": ["YEARLY"], "INTERVAL": [2], "BYMONTH": [10], "BYMONTHDAY": [12]}),
    ("8" * 32, "Antibiótico", "2027-03-21T08:00:00",
     {"kind": "daily", "every": 1, "until": "2027-03-23T23:59:59"}, False,
     {"FREQ": ["DAILY"], "UNTIL": "2027-03-23T23:59:59"}),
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
    ours = json.loads(subprocess.run([exporter, src, out, now], check=True, env=env, capture_output=True,
                                     text=True).stdout)
    with open(out, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())

events = {str(e["UID"]): e for e in cal.walk("VEVENT")}
zones = [str(z["TZID"]) for z in cal.walk("VTIMEZONE")]
expect(zones == [zone], f"one VTIMEZONE for {zone}, got {zones}")
expect(len(events) == len(reminders) - 1, f"{len(reminders) - 1} events, got {len(events)}")
now_utc = dt.datetime.fromisoformat(now).replace(tzinfo=local).astimezone(dt.timezone.utc)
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
    if got_rule and "BYDAY" in got_rule and len(got_rule["BYDAY"]) > 1:
        got_rule["BYDAY"] = sorted(got_rule["BYDAY"], key=["SU", "MO", "TU", "WE", "TH", "FR", "SA"].index)
    if got_rule and "UNTIL" in got_rule:
        # In UTC, as the format wants beside a zoned start: the same instant as our end.
        until = got_rule["UNTIL"][0]
        got_rule["UNTIL"] = (until.astimezone(local).replace(tzinfo=None).isoformat()
                             if until.tzinfo is not None else "floating " + until.isoformat())
    expect(got_rule == rrule, f"{text}: RRULE {got_rule} is not {rrule}")
    # The next five times after now, by dateutil from the event as read, against ours.
    # The rule runs on the zone's wall clock (as the format says): dateutil is given the start
    # and the end as wall-clock times there, and its answers are placed back in the zone.
    wall_start = start.astimezone(local).replace(tzinfo=None)
    wall_now = dt.datetime.fromisoformat(now)
    if "RRULE" in event:
        rule = icalendar.vRecur(event["RRULE"])
        if "UNTIL" in rule:
            rule["UNTIL"] = [rule["UNTIL"][0].astimezone(local).replace(tzinfo=None)]
        series = dateutil_rrule.rrulestr(rule.to_ical().decode(), dtstart=wall_start)
        theirs = list(series.xafter(wall_now, count=5))
    else:
        theirs = [wall_start] if wall_start > wall_now else []
    theirs = [t.replace(tzinfo=local).astimezone(dt.timezone.utc) for t in theirs]
    mine = [dt.datetime.fromisoformat(t).replace(tzinfo=local).astimezone(dt.timezone.utc) for t in ours[rid]]
    expect(mine == theirs, f"{text}: next times {[t.isoformat() for t in mine]} "
                           f"are not dateutil's {[t.isoformat() for t in theirs]}")
    alarms = event.walk("VALARM")
    expect(len(alarms) == 1 and str(alarms[0]["ACTION"]) == "DISPLAY", f"{text}: one display alarm")
    if alarms:
        expect(alarms[0].decoded("TRIGGER") == dt.timedelta(0), f"{text}: the alarm is at the start")

for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
