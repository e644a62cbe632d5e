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

# Property lists: the reference files of the property-list tests, whole and cut.
plist_folder = os.path.join(TESTS, "Platform/Foundation/Data")
plists = []
for name in sorted(os.listdir(plist_folder)):
    if name.endswith(".plist") or name.endswith(".webloc"):
        with open(os.path.join(plist_folder, name), "rb") as file:
            plists.append(file.read())
write("property_list", plists + [plist[: len(plist) // 2] for plist in plists[:2]])


# Download files: the attachment byte (chunk count, whole slices) and the records of the secret stream.
def download_record(index, chunk, tag_text=None, length=None):
    cipher = bytes.fromhex(chunk["cipher"])
    tag_text = tag_text or (b"final  " if chunk["tag"] == 1 else b"message")
    length = len(cipher) if length is None else length
    return bytes([0x2A]) + index.to_bytes(4, "little") + tag_text + length.to_bytes(4, "little") + cipher


whole = download_record(0, chunks[0]) + download_record(1, chunks[1])
write("download_records", [bytes([2]) + whole, bytes([2]) + whole + b"trailing", bytes([1]) + whole,
                           bytes([2]) + whole[:30], bytes([2]) + download_record(0, chunks[0]) + download_record(2, chunks[1]),
                           bytes([2]) + download_record(0, chunks[0], b"final  ") + download_record(1, chunks[1]),
                           bytes([2]) + download_record(0, chunks[0], length=0x80000000), bytes([8]), bytes([0])])

# Realtime frames: a connection's frames, separated by NUL bytes, as the channel tests send them.
device_topic = "devices:AAECAwQFBgcICQoLDA0ODw"
join = '["1","1","%s","phx_join",{}]' % device_topic
write("channel_frames", ["\0".join(frames) for frames in [
    [join, '[null,"2","phoenix","heartbeat",{}]', '["1","3","%s","remove_apns_device_token",{"token":"a"}]' % device_topic,
     '["1","4","%s","phx_leave",{}]' % device_topic],
    [join, '["7",12345678901234567890123456789,"%s","phx_join",{}]' % device_topic, '[1,2.50,"%s","other",{}]' % device_topic],
    ['[null,null,"devices:other","phx_join",{}]', '["1","1","rooms:1","phx_join",{}]', '["1","1","x","push",{}]'],
    ['[1,2,3]', '{"a":1}', '[null,null,"t","e",[]]', '[true,null,"t","e",{}]', '[null,null,"t",5,{}]', 'not json'],
    [join, '["1" , "\\u0031\\"x" ,"%s","phx_join",{}]' % device_topic]]])


# HTTP requests as a client sends them; "@NONCE@" stands for a fresh nonce of the target's verified device.
device_id = "AAECAwQFBgcICQoLDA0ODw"
register = ('{"color":"blue.1","id":"AQIDBAUGBwgJCgsMDQ4PEA","name":"Desk",'
            '"sealing_public_key":"' + "A" * 43 + '","signing_public_key":"' + "A" * 43 + '"}')


def request(method, target, headers=(), body=""):
    lines = ["%s %s HTTP/1.1" % (method, target), "Host: 127.0.0.1"] + list(headers)
    if body:
        lines.append("Content-Length: %d" % len(body.encode("utf-8")))
    return "\r\n".join(lines) + "\r\n\r\n" + body


upload_body = (upload_frame(True, ("devices:" + device_id).encode(), b"create_timeline", b'{"id":"dGw"}')).decode("latin-1")
write("http_requests", [
    request("POST", "/api/v1/devices/new", ["Content-Type: application/json"], register),
    request("POST", "/api/v1/devices", ["Connection: keep-alive"], '{"id":"Y2g","signature":"AA"}') +
    request("GET", "/nowhere"),
    request("GET", "/api/v1/devices/new"),
    request("GET", "/api/v1/devices/%s/notifications/bm90" % device_id, ["X-Velmora-Nonce: @NONCE@"]),
    request("GET", "/binary/api/user/%s/downloads/YXR0" % device_id, ["X-Velmora-Nonce: @NONCE@"]),
    request("PUT", "/binary/api/user/%s" % device_id,
            ["X-Velmora-Nonce: @NONCE@", "Content-Type: application/x.velmora.binary.v1", "Expect: 100-continue",
             "Content-Length: %d" % len(upload_body)]) + upload_body,
    request("PUT", "/binary/api/user/%s" % device_id,
            ["X-Velmora-Nonce: @NONCE@", "X-Velmora-Device-ID: other", "Content-Type: text/plain"]),
    request("GET", "/socket/websocket?device_id=%s&shared_secret=s3cret&connect_nonce=@NONCE@&vsn=2.0.0" % device_id,
            ["Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13",
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="]),
    request("POST", "/api/v1/devices/new", ["Transfer-Encoding: chunked"]) + "5\r\n{\"a\":\r\n0\r\n\r\n",
    "GET / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", "BREW /pot HTTP/1.1\r\n\r\n", "GET /" + "a" * 300 + " HTTP/1.0\r\n\r\n",
])

# Upload sessions: bodies of one device that create an attachment with a file record, join its upload and send
# its chunks, whole, out of order, with an early final flag, or cut.
devices_topic = ("devices:" + device_id).encode()


def create_attachment(chunk_count, max_chunk=64):
    record = {"id": "YXR0", "created_by_device_id": device_id,
              "file": {"chunk_count": chunk_count, "max_chunk_byte_size": max_chunk}}
    return upload_frame(True, devices_topic, b"create_attachment", json.dumps(record).encode())


upload_join = upload_frame(True, b"uploads:YXR0", b"phx_join", b'{"id":"YXR0"}')


def chunk_frame(index, final, cipher):
    return upload_frame(False, b"uploads:YXR0", b"upload_chunk", upload_chunk(index, final, cipher))


write("upload_session", [
    create_attachment(2) + upload_join + chunk_frame(0, 0, b"\x01" * 40) + chunk_frame(1, 1, b"\x02" * 20),
    create_attachment(2) + upload_join + chunk_frame(0, 1, b"\x01" * 40) + chunk_frame(1, 1, b"\x02" * 20),
    create_attachment(2) + upload_join + chunk_frame(1, 1, b"\x02" * 20),
    create_attachment(1) + upload_join + chunk_frame(0, 0, b"\x01" * 81),
    create_attachment(3) + upload_join + chunk_frame(0, 0, b"\x01" * 40),
    create_attachment(2) + create_attachment(3) + upload_join,
    upload_frame(True, devices_topic, b"create_timeline", b'{"timeline":{"id":"dGw"}}') +
    upload_frame(True, b"timelines:dGw", b"phx_join", b"{}"),
    upload_join + chunk_frame(0, 1, b"\x01"),
    (create_attachment(2) + upload_join + chunk_frame(0, 0, b"\x01" * 40))[:-5]])
