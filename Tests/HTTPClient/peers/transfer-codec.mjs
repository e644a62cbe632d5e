// An independent reading and writing of the transfer formats with libsodium-wrappers' secret stream.
//   node transfer-codec.mjs downloads <folder>      writes download files and prints their keys as JSON
//   node transfer-codec.mjs upload <body> <key> <header>   parses an upload body, decrypts its chunks, prints JSON
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const require = createRequire(new URL('../../Server/peers/package.json', import.meta.url));
const sodium = require('libsodium-wrappers');
await sodium.ready;

const b64u = (bytes) => sodium.to_base64(bytes, sodium.base64_variants.URLSAFE_NO_PADDING);
const fromB64u = (text) => sodium.from_base64(text, sodium.base64_variants.URLSAFE_NO_PADDING);
const TAG_MESSAGE = sodium.crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
const TAG_FINAL = sodium.crypto_secretstream_xchacha20poly1305_TAG_FINAL;

function u32(value) {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value, true);
  return bytes;
}

function record(index, tagText, cipher, length = cipher.length) {
  return Buffer.concat([Buffer.from([0x2a]), u32(index), Buffer.from(tagText, 'ascii'), u32(length), cipher]);
}

function downloads(folder) {
  const maxChunkSize = 64; // cipher bytes: 47 plaintext bytes and the 17 of the tag
  const plaintext = sodium.randombytes_buf(47 * 2 + 10);
  const key = sodium.crypto_secretstream_xchacha20poly1305_keygen();
  const { state, header } = sodium.crypto_secretstream_xchacha20poly1305_init_push(key);
  const slices = [plaintext.slice(0, 47), plaintext.slice(47, 94), plaintext.slice(94)];
  const ciphers = slices.map((slice, i) =>
    sodium.crypto_secretstream_xchacha20poly1305_push(state, slice, null, i === 2 ? TAG_FINAL : TAG_MESSAGE));
  const whole = ciphers.map((c, i) => record(i, i === 2 ? 'final  ' : 'message', c));
  const files = {
    good: Buffer.concat([...whole, Buffer.from('trailing bytes')]),
    truncated: Buffer.concat(whole.slice(0, 2)),
    wrongTag: Buffer.concat([whole[0], record(1, 'final  ', ciphers[1]), whole[2]]),
    hugeLength: Buffer.concat([whole[0], record(1, 'message', Buffer.alloc(0), 0x80000000)]),
    indexGap: Buffer.concat([whole[0], record(2, 'message', ciphers[1]), whole[2]]),
    zeroLength: Buffer.concat([whole[0], record(1, 'message', Buffer.alloc(0), 0)]),
    cutInCipher: Buffer.concat([whole[0], whole[1].subarray(0, 30)]),
  };
  // Content of a whole number of full slices: the stream ends on a full message chunk, without a final one.
  const exact = sodium.crypto_secretstream_xchacha20poly1305_init_push(key);
  const exactCiphers = [plaintext.slice(0, 47), plaintext.slice(47, 94)].map((slice) =>
    sodium.crypto_secretstream_xchacha20poly1305_push(exact.state, slice, null, TAG_MESSAGE));
  files.exact = Buffer.concat(exactCiphers.map((c, i) => record(i, 'message', c)));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  console.log(JSON.stringify({
    key: b64u(key), header: b64u(header), exactHeader: b64u(exact.header), maxChunkSize, plaintext: b64u(plaintext),
  }));
}

function upload(path, key, header) {
  const body = readFileSync(path);
  const frames = [];
  const plain = [];
  let state = null; // opened at the first chunk: bodies without content come without a key
  let offset = 0;
  let finalSeen = false;
  while (offset < body.length) {
    if (body[offset] !== 0x2a || body[offset + 1] !== 0x01) throw new Error(`bad frame at ${offset}`);
    const kind = body[offset + 2];
    const t = body[offset + 3];
    const e = body[offset + 4];
    const p = body.readUInt32LE(offset + 5);
    const topic = body.subarray(offset + 9, offset + 9 + t).toString('utf8');
    const event = body.subarray(offset + 9 + t, offset + 9 + t + e).toString('utf8');
    const payload = body.subarray(offset + 9 + t + e, offset + 9 + t + e + p);
    if (kind === 1) {
      frames.push({ topic, event, json: JSON.parse(payload.toString('utf8')), text: payload.toString('utf8') });
    } else {
      if (payload[0] !== 0x2a || payload[1] !== 0x01) throw new Error('bad chunk payload');
      const index = payload.readUInt32LE(2);
      const final = payload[6];
      const d = payload.readUInt32LE(7);
      if (d + 11 !== p) throw new Error('chunk length mismatch');
      state ??= sodium.crypto_secretstream_xchacha20poly1305_init_pull(fromB64u(header), fromB64u(key));
      const opened = sodium.crypto_secretstream_xchacha20poly1305_pull(state, payload.subarray(11, 11 + d));
      if (!opened) throw new Error(`chunk ${index} does not open`);
      if ((opened.tag === TAG_FINAL) !== (final === 1)) throw new Error(`chunk ${index} flag and tag differ`);
      finalSeen = opened.tag === TAG_FINAL;
      frames.push({ topic, event, index, final });
      plain.push(Buffer.from(opened.message));
    }
    offset += 9 + t + e + p;
  }
  console.log(JSON.stringify({ frames, plaintext: b64u(Buffer.concat(plain)), finalSeen }));
}

const [mode, ...rest] = process.argv.slice(2);
if (mode === 'downloads') downloads(...rest);
else if (mode === 'upload') upload(...rest);
else throw new Error(`unknown mode ${mode}`);
