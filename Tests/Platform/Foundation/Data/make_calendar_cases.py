#!/usr/bin/env python3
"""Writes calendar_cases.json: local fields, starts of days, day additions and wall-clock resolutions in two
zones across both daylight-saving changes of 2024, as Python's zoneinfo computes them. Run once; the output
is committed. A wall-clock time is resolved with fold=0: a repeated time is the earlier one, a skipped time
is read with the offset before the change.
"""
import json
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

ZONES = {
    "Europe/Berlin": [(2024, 3, 31), (2024, 10, 27)],
    "America/New_York": [(2024, 3, 10), (2024, 11, 3)],
}


def epoch(moment):
    return int(moment.timestamp())


def resolve(zone, y, m, d, h=0, mi=0):
    return epoch(datetime(y, m, d, h, mi, tzinfo=zone, fold=0))


def main():
    cases = []
    for name, days in ZONES.items():
        zone = ZoneInfo(name)
        instants, walls, additions = [], [], []
        for (y, m, d) in days:
            change_day = datetime(y, m, d, tzinfo=zone)
            for hour in range(-2, 30, 1):
                moment = datetime(y, m, d, tzinfo=timezone.utc) + timedelta(hours=hour, minutes=17, seconds=5)
                local = moment.astimezone(zone)
                start = local.replace(hour=0, minute=0, second=0, fold=0)
                instants.append({
                    "epoch": epoch(moment),
                    "fields": [local.year, local.month, local.day, local.hour, local.minute, local.second,
                               local.isoweekday() % 7 + 1],
                    "offset": int(local.utcoffset().total_seconds()),
                    "startOfDay": resolve(zone, start.year, start.month, start.day),
                })
            before = change_day - timedelta(days=1)
            for (h, mi) in [(0, 0), (1, 30), (2, 30), (3, 30), (12, 0), (23, 59)]:
                walls.append({"wall": [y, m, d, h, mi], "epoch": resolve(zone, y, m, d, h, mi)})
                start = resolve(zone, before.year, before.month, before.day, h, mi)
                for delta in (1, 2, -1):
                    target = datetime(before.year, before.month, before.day, h, mi) + timedelta(days=delta)
                    additions.append({"from": start, "days": delta,
                                      "epoch": resolve(zone, target.year, target.month, target.day, h, mi)})
        cases.append({"zone": name, "instants": instants, "walls": walls, "additions": additions})
    with open("calendar_cases.json", "w") as out:
        json.dump(cases, out, indent=1)
        out.write("\n")


main()
