#!/usr/bin/env python3
"""Writes format_cases.json: texts of instants in fixed formats, as Python's datetime writes them. Run once;
the output is committed."""
import json
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

INSTANTS_MS = [0, 1709622489123, 1711846799999, 1730000000500, -1000, 951782400000, 4102444799000]
BERLIN = ZoneInfo("Europe/Berlin")


def offset_text(moment, colon):
    offset = int(moment.utcoffset().total_seconds())
    if offset == 0:
        return "Z"
    sign = "+" if offset > 0 else "-"
    hours, minutes = divmod(abs(offset) // 60, 60)
    return f"{sign}{hours:02d}{':' if colon else ''}{minutes:02d}"


rows = []
for ms in INSTANTS_MS:
    utc = datetime.fromtimestamp(ms / 1000, tz=timezone.utc)
    berlin = utc.astimezone(BERLIN)
    rows.append({
        "milliseconds": ms,
        "internet": utc.strftime("%Y-%m-%dT%H:%M:%S") + "Z",
        "internetFractional": utc.strftime("%Y-%m-%dT%H:%M:%S.") + f"{utc.microsecond // 1000:03d}Z",
        "berlinNoColon": berlin.strftime("%Y-%m-%dT%H:%M:%S") + offset_text(berlin, False),
        "berlinDay": berlin.strftime("%Y-%m-%d"),
        "berlinPattern": berlin.strftime("%Y-%m-%d %H:%M"),
        "posixMonth": berlin.strftime("%b"),
    })
with open("format_cases.json", "w") as out:
    json.dump(rows, out, indent=1)
    out.write("\n")
