#!/usr/bin/python3
"""Writes the seed corpora under fuzz/corpus/ from the tests' own fixtures. Run again when a fixture changes;
the seeds are committed."""

import hashlib
import json
import os
import re
import shutil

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
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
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


# Upload bodies: frames (0x2A 0x01 kind, topic and event lengths, payload length, the three texts) behind
# the limits and the cuts as FuzzedDataProvider reads them from the end (4096 each, three cuts).
def upload_frame(is_json, topic, event, payload):
    return (bytes([0x2A, 0x01, 1 if is_json else 0, len(topic), len(event)]) + len(payload).to_bytes(4, "little") +
            topic + event + payload)


def upload_chunk(index, final, cipher):
    return bytes([0x2A, 0x01]) + index.to_bytes(4, "little") + bytes([final]) + len(cipher).to_bytes(4, "little") + cipher


upload_trailer = bytes([5, 1, 9, 3]) + b"\x00\x10" + b"\x00\x10"
meta = upload_frame(True, b"upload:YXR0", b"meta", b'{"chunk_count":2}')
chunks = [upload_frame(False, b"upload:YXR0", b"upload_chunk", upload_chunk(0, 0, b"\x01" * 20)),
          upload_frame(False, b"upload:YXR0", b"upload_chunk", upload_chunk(1, 1, b"\x02" * 7))]
write("upload_frames", [body + upload_trailer for body in
                        [meta, meta + b"".join(chunks), chunks[1], meta[:12], chunks[0][:-3],
                         bytes([0x2A, 0x02, 0x01, 0, 0, 0, 0, 0, 0]), bytes([0x2A, 0x01, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF])]])
