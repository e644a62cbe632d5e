#!/usr/bin/env python3
"""Writes property lists with Python's plistlib, in XML and binary form, for the reader's tests. Run once;
the outputs are committed. The values are listed again in PropertyListSerializationTests.cpp."""
import plistlib
from datetime import datetime

SAMPLE = {
    "text": "Grüße, \u2713 & <tags>",
    "empty": "",
    "integer": 42,
    "negative": -7,
    "large": 9007199254740993,
    "real": 2.5,
    "yes": True,
    "no": False,
    "date": datetime(2024, 3, 5, 7, 8, 9),
    "data": bytes([0, 1, 2, 254, 255]),
    "list": [1, "two", [3.0], {}],
    "nested": {"URL": "https://example.com/a%20b", "inner": {"deep": [True]}},
}

for name, fmt in (("sample.xml.plist", plistlib.FMT_XML), ("sample.binary.plist", plistlib.FMT_BINARY)):
    with open(name, "wb") as out:
        plistlib.dump(SAMPLE, out, fmt=fmt)
with open("link.webloc", "wb") as out:
    plistlib.dump({"URL": "https://example.com/page?x=1"}, out, fmt=plistlib.FMT_XML)
