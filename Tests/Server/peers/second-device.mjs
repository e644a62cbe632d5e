// A second device, independent of our client: registers over HTTP, waits until it may join the timeline,
// then renames the timeline's space `count` times through the server, one generation after another.
// Usage: node second-device.mjs <port> <shared secret> <timeline id> <space id> <first generation> <count>
import WebSocket from 'ws';
import { Socket } from 'phoenix';
import sodium from 'libsodium-wrappers';
import { b64u, fromB64u } from './quorilServer.mjs';

const [port, secret, timelineID, spaceID, firstGeneration, count] = process.argv.slice(2);
await sodium.ready;
const base = `http://127.0.0.1:${port}`;
const post = async (path, body) => (await fetch(base + path, {
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
})).json();

const device = { id: b64u(sodium.randombytes_buf(16)), sealing: sodium.crypto_box_keypair(), signing: sodium.crypto_sign_keypair() };
const challenge = await post('/api/v1/devices/new', {
  color: 'blue.1', id: device.id, name: 'Second', sealing_public_key: b64u(device.sealing.publicKey),
  signing_public_key: b64u(device.signing.publicKey),
});
const plaintext = sodium.crypto_box_seal_open(fromB64u(challenge.encrypted_data), device.sealing.publicKey, device.sealing.privateKey);
await post('/api/v1/devices', { id: challenge.id, signature: b64u(sodium.crypto_sign_detached(plaintext, device.signing.privateKey)) });
console.log(`registered ${device.id}`);

const socket = new Socket(`ws://127.0.0.1:${port}/socket`, {
  transport: WebSocket,
  params: () => {
    const random = sodium.randombytes_buf(8);
    const seconds = Math.trunc(Date.now() / 1000);
    const signed = sodium.crypto_sign_detached(new Uint8Array([...random, ...sodium.from_string('.' + seconds)]), device.signing.privateKey);
    return { device_id: device.id, shared_secret: secret, connect_nonce: `${b64u(random)}.${seconds}.${b64u(signed)}`, version: '2' };
  },
});
socket.connect();
// Refused (403) until our client's side has added this device to the timeline.
let channel;
for (;;) {
  channel = socket.channel(`timelines:${timelineID}`, {});
  const joined = await new Promise((resolve) => channel.join().receive('ok', () => resolve(true)).receive('error', () => resolve(false)));
  if (joined) break;
  channel.leave();
  await new Promise((resolve) => setTimeout(resolve, 20));
}
for (let generation = Number(firstGeneration); generation < Number(firstGeneration) + Number(count); generation += 1) {
  const status = await new Promise((resolve) => channel.push('update_space', { id: spaceID, generation, name: `Peer ${generation}`, theme: 'green' })
    .receive('ok', () => resolve('ok')).receive('error', (r) => resolve(JSON.stringify(r))));
  if (status !== 'ok') { console.log(`refused ${status}`); process.exit(1); }
}
socket.disconnect();
console.log('done');
process.exit(0);
