#!/usr/bin/python3
"""Writes the seed corpora under fuzz/corpus/ from the tests' own fixtures. Run again when a fixture changes;
the seeds are committed."""

import hashlib
import json
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "Tests")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def rows(path):
    """The whitespace-separated fields of each line of a fixture table, comments left out."""
    with open(os.path.join(TESTS, path), encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split(" ")


def write(target, seeds):
    """Replaces the seeds named by their digest; seeds kept by hand under other names (inputs of findings)
    stay."""
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if re.fullmatch("[0-9a-f]{40}", name):
            os.remove(os.path.join(folder, name))
    for seed in seeds:
        if isinstance(seed, str):
            seed = seed.encode("utf-8")
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as file:
            file.write(seed)


def fuzzed_string(text):
    """One string as FuzzedDataProvider.ConsumeRandomLengthString reads it: backslashes doubled, then ended."""
    return text.encode("utf-8").replace(b"\\", b"\\\\") + b"\\ "


def short(seeds, limit=600):
    return [seed for seed in seeds if len(seed) <= limit]


def dash(field):
    return "" if field == "-" else field


base64 = list(rows("Base64URL/Data/vectors.txt"))
write("base64url", short({dash(row[1]) for row in base64} | {dash(row[2]) for row in base64} | {"QR", "Q===", "-_+/"}))

base32 = list(rows("Base32/Data/vectors.txt"))
write("base32", short({dash(row[1]) for row in base32} | {"my", "MZXW6===", "MZ"}))

write("hex", short({dash(field) for row in rows("Bytes/Data/hex.txt") for field in row} | {"0", "0g", "Ab"}))

write("identifier", {row[2] for row in rows("Identifier/Data/uuids.txt")} | {"AA//", "..", "AA==", "_-"})

timestamps = list(rows("PreciseISO8601DateFormatter/Data/timestamps.txt"))
write("precise_date", {row[1] for row in timestamps[::8]} |
      {"2024-13-40T25:61:61.999999Z", "-001-02-03T04:05:06.-00001Z"})

with open(os.path.join(TESTS, "JSON/Data/documents.txt"), encoding="utf-8") as file:
    documents = [line.rstrip("\n") for line in file if not line.startswith("#")]
documents += ["[" * 513 + "]" * 513, '{"a": 1, "a": 2}', "1e400", '"\\ud800"', "[1,]"]
write("json_decode", documents)
write("json_round_trip", documents)

with open(os.path.join(TESTS, "TextMerge/Data/reference.json"), encoding="utf-8") as file:
    reference = json.load(file)
merges = [fuzzed_string(case["old"]) + fuzzed_string(case["new"]) + case["base"].encode("utf-8")
          for case in reference["merges"]]
unions = [fuzzed_string(case["remote"]) + fuzzed_string(case["local"]) for case in reference["unions"]]
write("text_merge", short(merges + unions, 2048))

archives = os.path.join(TESTS, "FileSystem/Data")
zips = []
for name in sorted(os.listdir(archives)):
    if name.endswith(".zip"):
        with open(os.path.join(archives, name), "rb") as file:
            zips.append(file.read())
write("unzip", zips)

with open(os.path.join(TESTS, "Encryption/Data/fixtures.json"), encoding="utf-8") as file:
    stream = json.load(file)["secretStream"]


def framed(chunks):
    """Chunks as the stream target reads them: a tag byte, a two-byte big-endian length, the cipher."""
    out = b""
    for chunk in chunks:
        cipher = bytes.fromhex(chunk["cipher"])
        out += bytes([chunk["tag"]]) + len(cipher).to_bytes(2, "big") + cipher
    return out


chunks = stream["chunks"]
write("stream_decrypter", [framed(chunks), framed(chunks[:1]), framed(chunks[::-1]), framed(chunks + chunks)])

# Model records: the JSON objects written out in the record tests, behind a family's byte.
MODEL_FAMILIES = 19
records = set()
for family in ["Accounts", "Attachments", "IncomingActivities", "Spaces"]:
    folder = os.path.join(TESTS, "Models", family)
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            source = file.read()
        for literal in re.findall(r'R"\((\{.*?\})\)"', source, re.S):
            try:
                value = json.loads(literal)
            except ValueError:
                continue
            if isinstance(value, dict):
                records.add(json.dumps(value, separators=(",", ":")))
# Two families a record, spread over all of them, keep the seed set small; the fuzzer changes the byte.
write("model_records", [bytes([family]) + record.encode("utf-8")
                        for index, record in enumerate(sorted(records)) if len(record) <= 1500
                        for family in {index % MODEL_FAMILIES, (index * 7 + 3) % MODEL_FAMILIES}])

# Activity pages: entries of each log, built as the activity tests build them, alone and together, and one
# entry of a type no kind reads.
def log_entry(kind, log_key, log_id, payload):
    entry = {"id": "ZW50cnk", "type": kind, "offset": 12, "inserted_at": "2024-03-05T07:08:09.123456Z",
             log_key: log_id}
    entry.update(payload)
    return json.dumps(entry, separators=(",", ":"))


device_object = {"id": "ZGV2aWNl", "name": "Office", "color": "teal.1", "sealing_public_key": "AQI",
                 "signing_public_key": "AwQ"}
space_object = {"id": "c3BhY2U", "generation": 1, "name": "Home", "theme": "green.1"}
entries = [
    log_entry("remove_device_activity", "account_id", "YWNjb3VudA", {"device_id": "b3RoZXI"}),
    log_entry("add_device_activity", "account_id", "YWNjb3VudA", {"device": device_object}),
    log_entry("delete_timeline_activity", "account_id", "YWNjb3VudA", {"timeline_id": "dGltZWxpbmU"}),
    log_entry("update_device_activity", "device_id", "ZGV2aWNl", {"device": device_object}),
    log_entry("delete_timeline_activity", "device_id", "ZGV2aWNl", {"timeline_id": "dGltZWxpbmU"}),
    log_entry("account_left_timeline_activity", "timeline_id", "dGltZWxpbmU", {"account_id": "YWNjb3VudA"}),
    log_entry("delete_attachment_activity", "timeline_id", "dGltZWxpbmU", {"attachment_id": "YXR0"}),
    log_entry("update_space_activity", "timeline_id", "dGltZWxpbmU", {"space": space_object}),
    log_entry("remove_item_from_space_activity", "timeline_id", "dGltZWxpbmU",
              {"space_id": "c3BhY2U", "item_id": "aXRlbQ", "is_processed": True}),
    log_entry("later_kind", "device_id", "ZGV2aWNl", {"nested": {"b": [1, 2.5, "/"]}}),
]
write("activity_page", ["[" + entry + "]" for entry in entries] +
      ["[" + ",".join(entries) + "]", "[]", "[1]", "{}"])

# Phoenix frames: the frames of the frame tests, as text messages and as binary ones, and a text message
# that is not UTF-8.
with open(os.path.join(TESTS, "Phoenix/FrameTests.cpp"), encoding="utf-8") as file:
    frames = re.findall(r'R"\((\[.*?\])\)"', file.read(), re.S)
write("phoenix_message", [b"\x00" + frame.encode("utf-8") for frame in frames] +
      [b"\x01" + frame.encode("utf-8") for frame in frames[:4]] + [b'\x00[1,2,"t\xff","x",{}]'])


# Upload bodies: frames (0x2A 0x01 kind, topic and event lengths, payload length, the three texts) behind
# the limits and the cuts as FuzzedDataProvider reads them from the end (4096 each, three cuts).
def upload_frame(is_json, topic, event, payload):
    return (bytes([0x2A, 0x01, 1 if is_json else 0, len(topic), len(event)]) + len(payload).to_bytes(4, "little") +
            topic + event + payload)


def upload_chunk(index, final, cipher):
    return bytes([0x2A, 0x01]) + index.to_bytes(4, "little") + bytes([final]) + len(cipher).to_bytes(4, "little") + cipher


upload_trailer = bytes([5, 1, 9, 3]) + b"\x00\x10" + b"\x00\x10"
meta = upload_frame(True, b"upload:YXR0", b"meta", b'{"chunk_count":2}')
upload_chunks = [upload_frame(False, b"upload:YXR0", b"upload_chunk", upload_chunk(0, 0, b"\x01" * 20)),
                 upload_frame(False, b"upload:YXR0", b"upload_chunk", upload_chunk(1, 1, b"\x02" * 7))]
write("upload_frames", [body + upload_trailer for body in
                        [meta, meta + b"".join(upload_chunks), upload_chunks[1], meta[:12], upload_chunks[0][:-3],
                         bytes([0x2A, 0x02, 0x01, 0, 0, 0, 0, 0, 0]), bytes([0x2A, 0x01, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF])]])

# URLs: the URL tests' texts as the reference, each with the resolution base, a query item, and as a base
# of its own for the references the resolution cases try.
with open(os.path.join(TESTS, "Platform/Foundation/Data/url_cases.json"), encoding="utf-8") as file:
    url_cases = json.load(file)
resolution = url_cases["resolution"]
url_texts = [case["text"] for case in url_cases["urls"]]
write("url", short([fuzzed_string(resolution["base"]) + fuzzed_string("a b") + fuzzed_string("&=#") +
                    text.encode("utf-8") for text in url_texts] +
                   [fuzzed_string(resolution["base"]) + fuzzed_string("x") + fuzzed_string("") +
                    case[0].encode("utf-8") for case in resolution["cases"]]))

write("xml_parser", [
    '<?xml version="1.0"?>\n<w:document xmlns:w="urn:w"><w:p w:val="a &amp; b &#38; &lt;c&#x3e;">x &lt; y &#x41;'
    '</w:p><e/></w:document>',
    '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;">]><lolz>&lol1;</lolz>',
    '<?xml version="1.0"?><!DOCTYPE r [<!ENTITY secret SYSTEM "file:///etc/passwd">]><r>&secret;</r>',
    '<?xml version="1.0"?><!DOCTYPE r [<!ENTITY % p SYSTEM "http://127.0.0.1:9/p.dtd"> %p;]><r/>',
    '<!DOCTYPE r SYSTEM "file:///etc/x.dtd"><r>&ent;</r>',
    "<a>\n<b>\n</a>", "<a><b/></a>", "<a b='1' c=\"2\">t</a>"])


# Regular expressions: the options byte, the pattern and the template as FuzzedDataProvider reads them,
# then the text.
def regex_seed(options, pattern, template, text):
    return fuzzed_string(pattern) + fuzzed_string(template) + text.encode("utf-8") + bytes([options])


write("regular_expression", [
    regex_seed(0, r"\((https?://[^)]+)\)|(x)", "[$1]", "see (https://a.example/b) and x"),
    regex_seed(0, "(a+)+$", "$0", "a" * 30 + "b"),
    regex_seed(1, "h(é)llo", "\\$1", "HÉLLO héllo"),
    regex_seed(16, "^b.", "$9", "ab\nbc\nbd"),
    regex_seed(0, "(", "", "x"), regex_seed(0, "a{2,1}", "", "aa"), regex_seed(4, "a.c", "z", "a.c abc")])

# Application links: the texts of the link tests (both forms, sign-in callbacks with their expiry seconds).
with open(os.path.join(TESTS, "ApplicationStore/Helpers/AppURLTests.cpp"), encoding="utf-8") as file:
    link_source = file.read()
link_texts = set(re.findall(r'\{"((?:quoril|https?|ftp|other):[^"]*)"', link_source))
link_texts |= {"quoril:///integrations/figma/signin?accessToken=t&userId=u&refreshToken=r&expiresIn=" + seconds
               for seconds in ["3600", "-1", "1.5", "+7", "nan", "1e308", "315576001", "0x10"]}
write("app_links", sorted(link_texts))
