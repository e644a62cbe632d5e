#!/usr/bin/python3
"""Writes the known-answer fixtures of the encryption tests, each computed by an implementation other than ours:
PyNaCl (secret box, sealed box, secret stream), python3-cryptography (Ed25519) and argon2-cffi over the
Argon2 reference implementation (Argon2id). Run from this folder; the output is committed."""
import json

import argon2.low_level
import nacl.bindings as b
import nacl.public
import nacl.secret
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization

fixtures = {}

key = bytes(range(32))
nonce = bytes(range(100, 124))
message = b"Attachment metadata, encrypted with a secret key."
box = nacl.secret.SecretBox(key).encrypt(message, nonce)
fixtures["secretBox"] = {"key": key.hex(), "message": message.hex(), "box": bytes(box).hex()}

private = nacl.public.PrivateKey(bytes(range(200, 232)))
sealed = nacl.public.SealedBox(private.public_key).encrypt(b"an item key of 32 bytes, sealed!")
fixtures["sealedBox"] = {
    "publicKey": bytes(private.public_key).hex(),
    "privateKey": bytes(private).hex(),
    "message": b"an item key of 32 bytes, sealed!".hex(),
    "box": sealed.hex(),
}

# RFC 8032, section 7.1, test 2.
seed = bytes.fromhex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
signer = Ed25519PrivateKey.from_private_bytes(seed)
public = signer.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
fixtures["signature"] = {
    "privateKey": (seed + public).hex(),
    "publicKey": public.hex(),
    "message": "72",
    "signature": signer.sign(bytes([0x72])).hex(),
}

password = b"A1 account key text"
salt = bytes(range(16))
derived = argon2.low_level.hash_secret_raw(
    password, salt, time_cost=3, memory_cost=65536, parallelism=1, hash_len=32, type=argon2.low_level.Type.ID,
    version=19)
fixtures["passwordHash"] = {"password": password.hex(), "salt": salt.hex(), "key": derived.hex()}

stream_key = bytes(range(32, 64))
state = b.crypto_secretstream_xchacha20poly1305_state()
header = b.crypto_secretstream_xchacha20poly1305_init_push(state, stream_key)
first = b"first slice of sixteen"
second = b"last"
chunks = [
    {"plain": first.hex(), "tag": 0,
     "cipher": b.crypto_secretstream_xchacha20poly1305_push(state, first).hex()},
    {"plain": second.hex(), "tag": 1,
     "cipher": b.crypto_secretstream_xchacha20poly1305_push(
         state, second, tag=b.crypto_secretstream_xchacha20poly1305_TAG_FINAL).hex()},
]
fixtures["secretStream"] = {"key": stream_key.hex(), "header": header.hex(), "chunks": chunks}

with open("fixtures.json", "w") as out:
    json.dump(fixtures, out, indent=2, sort_keys=True)
    out.write("\n")
