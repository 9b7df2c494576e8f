#!/usr/bin/env python3
"""Another device on the task list, through Debian's python3-caldav.

    other_device.py URL USER PASSWORD LIST COMMAND [ARGS]

Commands: add UID SUMMARY DUE(YYYYmmddTHHMMSS local) [DESCRIPTION [CATEGORY,...]]
          add_series UID SUMMARY DUE RRULE   a repeating task, its rule as RRULE's text
          list            prints a JSON list of {uid, summary, status, due, description, categories, rrule}
          complete UID | rename UID TEXT | delete UID | raw UID
The password comes on standard input when PASSWORD is "-".
"""
import json
import sys
from datetime import datetime

import caldav
import icalendar


def find_list(client, name):
    for cal in client.principal().calendars():
        if cal.get_display_name() == name or str(cal.url).rstrip("/").endswith("/" + name):
            return cal
    raise SystemExit("no list " + name)


def todo_of(cal, uid):
    for t in cal.todos(include_completed=True):
        comp = t.icalendar_instance.walk("VTODO")[0]
        if str(comp.get("uid")) == uid:
            return t, comp
    raise SystemExit("no task " + uid)


def main():
    url, user, password, name, command, *args = sys.argv[1:]
    if password == "-":
        password = sys.stdin.readline().rstrip("\n")
    client = caldav.DAVClient(url=url, username=user, password=password)
    cal = find_list(client, name)
    if command in ("add", "add_series"):
        uid, summary, due = args[:3]
        todo = icalendar.Todo()
        todo.add("uid", uid)
        todo.add("summary", summary)
        todo.add("dtstamp", datetime.utcnow())
        todo.add("due", datetime.strptime(due, "%Y%m%dT%H%M%S"))
        if command == "add_series":
            todo.add("rrule", icalendar.vRecur.from_ical(args[3]))
        elif len(args) > 3:
            todo.add("description", args[3])
        if command == "add" and len(args) > 4:
            todo.add("categories", args[4].split(","))
        ical = icalendar.Calendar()
        ical.add("prodid", "-//Other device//EN")
        ical.add("version", "2.0")
        ical.add_component(todo)
        cal.save_todo(ical.to_ical().decode())
    elif command == "list":
        out = []
        for t in cal.todos(include_completed=True):
            comp = t.icalendar_instance.walk("VTODO")[0]
            cats = comp.get("categories")
            names = []
            for c in (cats if isinstance(cats, list) else [cats] if cats else []):
                names += [str(x) for x in c.cats]
            due = comp.get("due")
            out.append({
                "uid": str(comp.get("uid")),
                "summary": str(comp.get("summary", "")),
                "status": str(comp.get("status", "")),
                "due": due.dt.strftime("%Y-%m-%dT%H:%M:%S") if due else None,
                "description": str(comp.get("description", "")),
                "categories": sorted(names),
                "rrule": comp["rrule"].to_ical().decode() if "rrule" in comp else None,
            })
        print(json.dumps(sorted(out, key=lambda t: t["uid"])))
    elif command == "complete":
        t, _ = todo_of(cal, args[0])
        t.complete()
    elif command == "rename":
        t, comp = todo_of(cal, args[0])
        comp["summary"] = args[1]
        t.save()
    elif command == "delete":
        t, _ = todo_of(cal, args[0])
        t.delete()
    elif command == "raw":
        t, _ = todo_of(cal, args[0])
        print(t.data)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
