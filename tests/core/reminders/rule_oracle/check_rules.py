#!/usr/bin/env python3
"""Holds the monthly and yearly repeats (and the end of any repeat) against python3-dateutil's
rrule, a recurrence engine we did not write. Thousands of random rules, seeded, across leap
years, month ends and year ends; each is asked for its next occurrences through the probe.

    check_rules.py [--seed N] [--rules N] PROBE [ARGS...]   (PROBE may be an emulator and the exe)
"""
import argparse
import datetime as dt
import json
import random
import subprocess
import sys
import time

from dateutil import rrule

WEEKDAYS = [rrule.MO, rrule.TU, rrule.WE, rrule.TH, rrule.FR, rrule.SA, rrule.SU]
COUNT = 5

parser = argparse.ArgumentParser()
parser.add_argument("--seed", type=int, default=2027)
parser.add_argument("--rules", type=int, default=4000)
parser.add_argument("probe", nargs=argparse.REMAINDER)
args = parser.parse_args()
if not args.probe:
    parser.error("the probe is missing")


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S")


def parse(text):
    return dt.datetime.fromisoformat(text)


def month_days(day):
    """BYMONTHDAY (and BYSETPOS) for a day that is the month's last when the month lacks it."""
    if day == -1 or day <= 28:
        return {"bymonthday": day}
    return {"bymonthday": list(range(28, day + 1)), "bysetpos": -1}


def rule_of(repeat, due):
    """The rrule the repeat stands for, with the keys it leaves out taken from due."""
    every = repeat.get("every", 1)
    common = {"dtstart": due, "interval": every, "cache": True}
    if "until" in repeat:
        common["until"] = parse(repeat["until"])
    day = repeat.get("day", due.day)
    if repeat["kind"] == "yearly":
        return rrule.rrule(rrule.YEARLY, bymonth=repeat.get("month", due.month), **month_days(day), **common)
    if "week" in repeat or "weekday" in repeat:
        week = repeat.get("week", (due.day - 1) // 7 + 1)
        if week == 5:
            week = -1
        weekday = repeat.get("weekday", due.weekday())
        return rrule.rrule(rrule.MONTHLY, byweekday=WEEKDAYS[weekday](week), **common)
    return rrule.rrule(rrule.MONTHLY, **month_days(day), **common)


def model_next(repeat, due, after, rule=None):
    """Due while it is still ahead (and not past the end), else the rule's first time after."""
    until = parse(repeat["until"]) if "until" in repeat else None
    if due > after:
        return due if until is None or due <= until else None
    return (rule or rule_of(repeat, due)).after(after, inc=False)


def model(case):
    repeat, due, after = case["repeat"], parse(case["due"]), parse(case["after"])
    rule = rule_of(repeat, due)
    nxt, t = [], after
    for _ in range(COUNT):
        n = model_next(repeat, due, t, rule)
        if n is None:
            break
        nxt.append(iso(n))
        t = n
    completed, moving, t = [], due, after
    for _ in range(COUNT):
        n = model_next(repeat, moving, t)
        if n is None:
            break
        completed.append(iso(n))
        moving = t = n
    # The first occurrence from due, the end aside (the callers see to the end).
    first = next(iter(rule_of({k: v for k, v in repeat.items() if k != "until"}, due)), due)
    return {"next": nxt, "completed": completed, "first": iso(first)}


def random_case(rng):
    kind = rng.choices(["day", "week", "yearly"], weights=[4, 3, 3])[0]
    repeat = {"kind": "yearly" if kind == "yearly" else "monthly"}
    every = rng.choices([1, 2, 3, 4, 6, 12, rng.randint(5, 40)], weights=[10, 3, 3, 1, 1, 1, 1])[0]
    if kind == "yearly":
        every = rng.choices([1, 2, 4, rng.randint(3, 12)], weights=[10, 2, 2, 1])[0]
    if rng.random() < 0.9:
        repeat["every"] = every
    else:
        every = 1
    # Leap years (2000, 2024, 2028), a century that is not one (2100), year ends and month ends.
    year = rng.choice([1999, 2000, 2023, 2024, 2025, 2027, 2028, 2031, 2099, 2100, rng.randint(1990, 2040)])
    month = rng.choices([2, 12, 1, rng.randint(1, 12)], weights=[3, 2, 1, 6])[0]
    last = (dt.date(year + month // 12, month % 12 + 1, 1) - dt.timedelta(days=1)).day
    day_of_due = rng.choices([last, rng.randint(25, last), rng.randint(1, last)], weights=[2, 3, 5])[0]
    due = dt.datetime(year, month, day_of_due, rng.randint(0, 23), rng.choice([0, 0, 30, rng.randint(0, 59)]),
                      rng.choice([0, 0, 0, rng.randint(0, 59)]))
    if kind in ("day", "yearly") and rng.random() < 0.92:
        repeat["day"] = rng.choices([-1, 29, 30, 31, 28, rng.randint(1, 31)], weights=[2, 2, 2, 3, 1, 6])[0]
    if kind == "yearly" and rng.random() < 0.92:
        repeat["month"] = rng.choices([2, 12, 1, rng.randint(1, 12)], weights=[4, 2, 1, 5])[0]
    if kind == "week":
        if rng.random() < 0.92:
            repeat["week"] = rng.choice([1, 2, 3, 4, -1])
        if rng.random() < 0.92 or "week" not in repeat:
            repeat["weekday"] = rng.randint(0, 6)
    # Mostly after due (the usual case: completed late, missed periods), sometimes before it,
    # sometimes exactly on it or on one of its occurrences.
    offset = rng.choices([rng.uniform(-400, 0), rng.uniform(0, 62), rng.uniform(0, 3200)], weights=[2, 3, 5])[0]
    after = due + dt.timedelta(days=offset)
    after = after.replace(microsecond=0)
    pick = rng.random()
    if pick < 0.1:
        after = due
    elif pick < 0.25:
        rule = rule_of(repeat, due)
        hits = list(rule.between(due, due + dt.timedelta(days=3 * 366 * every), inc=True))
        if hits:
            after = rng.choice(hits)
    if rng.random() < 0.3:
        until = due + dt.timedelta(days=rng.uniform(-60, 1500))
        until = until.replace(microsecond=0)
        if rng.random() < 0.3:
            hits = list(rule_of(repeat, due).between(due, due + dt.timedelta(days=4 * 366 * every), inc=True))
            if hits:
                until = rng.choice(hits)
        repeat["until"] = iso(until) if rng.random() < 0.8 else until.strftime("%Y-%m-%d")
    return {"repeat": repeat, "due": iso(due), "after": iso(after), "count": COUNT}


started = time.monotonic()
rng = random.Random(args.seed)
cases = [random_case(rng) for _ in range(args.rules)]
# Fixed cases beside the random ones: the rules people ask for most.
cases += [
    {"repeat": {"kind": "monthly", "every": 1, "day": 31}, "due": "2027-01-31T09:00:00",
     "after": "2027-01-31T09:00:00", "count": COUNT},
    {"repeat": {"kind": "monthly", "every": 1, "day": -1}, "due": "2027-12-31T20:00:00",
     "after": "2028-01-01T00:00:00", "count": COUNT},
    {"repeat": {"kind": "monthly", "every": 1, "week": 1, "weekday": 0}, "due": "2027-03-01T10:00:00",
     "after": "2027-03-01T10:00:00", "count": COUNT},
    {"repeat": {"kind": "monthly", "every": 1, "week": -1, "weekday": 4}, "due": "2027-12-31T18:00:00",
     "after": "2027-12-31T18:00:00", "count": COUNT},
    {"repeat": {"kind": "yearly", "every": 1, "month": 2, "day": 29}, "due": "2028-02-29T09:00:00",
     "after": "2028-02-29T09:00:00", "count": COUNT},
    {"repeat": {"kind": "yearly", "every": 1, "month": 3, "day": 3, "until": "2030-03-03T09:00:00"},
     "due": "2027-03-03T09:00:00", "after": "2027-03-03T09:00:00", "count": COUNT},
]
made = time.monotonic()

text = "".join(json.dumps(c) + "\n" for c in cases)
run = subprocess.run(args.probe, input=text.encode(), capture_output=True, timeout=600)
if run.returncode != 0:
    sys.stderr.write(run.stderr.decode(errors="replace"))
    sys.exit(f"the probe ended with {run.returncode}")
answers = [json.loads(line) for line in run.stdout.decode().splitlines() if line.strip()]
if len(answers) != len(cases):
    sys.exit(f"{len(cases)} cases, {len(answers)} answers")

failures = 0
checked = 0
for case, got in zip(cases, answers):
    want = model(case)
    for key in ("next", "completed", "first"):
        checked += 1
        if got[key] != want[key]:
            failures += 1
            if failures <= 20:
                print(f"FAIL {key}: {json.dumps(case)}\n  ours:    {got[key]}\n  rrule's: {want[key]}")
occurrences = sum(len(a["next"]) + len(a["completed"]) for a in answers)
print(f"seed {args.seed}: {len(cases)} rules, {occurrences} occurrences, {checked} answers checked, "
      f"{failures} differ ({made - started:.1f} s to make, {time.monotonic() - made:.1f} s to check)")
sys.exit(1 if failures else 0)
