// Drives quoril-server with independent peers: the official Phoenix JavaScript client over npm ws,
// raw websocket frames, and device keys, sealed challenges and nonces made with libsodium-wrappers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import WebSocket from 'ws';
import { Socket } from 'phoenix';
import sodium from 'libsodium-wrappers';
import { startServer, b64u, fromB64u } from './quorilServer.mjs';

const secret = 'peer-secret+/=?&';
let base, port, stopServer;

before(async () => {
  await sodium.ready;
  ({ port, stop: stopServer } = await startServer(secret, 'quoril-server-peers-'));
  assert.ok(port, 'the server announced its port');
  base = `http://127.0.0.1:${port}`;
});

after(() => stopServer?.());

function makeDevice() {
  return {
    id: b64u(sodium.randombytes_buf(16)),
    sealing: sodium.crypto_box_keypair(),
    signing: sodium.crypto_sign_keypair(),
  };
}

function nonce(device, seconds = Math.trunc(Date.now() / 1000), random = sodium.randombytes_buf(8)) {
  const message = new Uint8Array([...random, ...sodium.from_string('.' + seconds)]);
  return `${b64u(random)}.${seconds}.${b64u(sodium.crypto_sign_detached(message, device.signing.privateKey))}`;
}

async function post(path, body) {
  const response = await fetch(base + path, {
    method: 'POST', headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

const registerBody = (device) => ({
  color: 'blue.1', id: device.id, name: 'Peer',
  sealing_public_key: b64u(device.sealing.publicKey), signing_public_key: b64u(device.signing.publicKey),
});

async function registerAndVerify(device) {
  const challenge = await post('/api/v1/devices/new', registerBody(device));
  assert.equal(challenge.status, 201);
  const plaintext = sodium.crypto_box_seal_open(fromB64u(challenge.body.encrypted_data),
    device.sealing.publicKey, device.sealing.privateKey);
  const signature = sodium.crypto_sign_detached(plaintext, device.signing.privateKey);
  const answer = await post('/api/v1/devices', { id: challenge.body.id, signature: b64u(signature) });
  assert.deepEqual(answer, { status: 201, body: { id: device.id } });
}

function socketURL(device, overrides = {}) {
  const query = new URLSearchParams({ device_id: device.id, shared_secret: secret, connect_nonce: nonce(device),
    version: '2', vsn: '2.0.0', ...overrides });
  return `ws://127.0.0.1:${port}/socket/websocket?${query}`;
}

async function upgradeStatus(url) {
  const ws = new WebSocket(url);
  ws.on('error', () => {});
  const [, response] = await once(ws, 'unexpected-response');
  response.resume();
  ws.terminate();
  return response.statusCode;
}

async function openRaw(device) {
  const ws = new WebSocket(socketURL(device));
  await once(ws, 'open');
  const frames = [];
  const waiters = [];
  ws.on('message', (data) => {
    frames.push(JSON.parse(data.toString()));
    waiters.splice(0).forEach((wake) => wake());
  });
  ws.next = async () => {
    while (frames.length === 0) await new Promise((wake) => waiters.push(wake));
    return frames.shift();
  };
  return ws;
}

test('the HTTP API answers each status of its table', async () => {
  const device = makeDevice();
  await registerAndVerify(device);
  assert.equal((await post('/api/v1/devices/new', registerBody(device))).status, 409);
  const malformed = await post('/api/v1/devices/new', { ...registerBody(makeDevice()), signing_public_key: 'AAAA' });
  assert.equal(malformed.status, 400);
  assert.equal(malformed.body.code, 400);
  assert.equal(typeof malformed.body.reason, 'string');
  assert.equal((await post('/api/v1/devices/new', '{not json')).status, 400);
  assert.equal((await post('/api/v1/devices', { id: 'AAAAAAAAAAAAAAAAAAAAAA', signature: b64u(new Uint8Array(64)) })).status, 404);
  const other = makeDevice();
  const challenge = await post('/api/v1/devices/new', registerBody(other));
  const forged = sodium.crypto_sign_detached(new Uint8Array(32), other.signing.privateKey);
  assert.equal((await post('/api/v1/devices', { id: challenge.body.id, signature: b64u(forged) })).status, 403);
  assert.equal((await fetch(base + '/api/v1/devices/new')).status, 405);
  assert.equal((await fetch(base + '/api/v1/nothing')).status, 404);
  assert.equal((await post('/api/v1/devices/new', 'x'.repeat(2 * 1024 * 1024))).status, 413);
});

test('upgrades are refused without a valid secret, device and fresh nonce', async () => {
  const device = makeDevice();
  await registerAndVerify(device);
  const unverified = makeDevice();
  await post('/api/v1/devices/new', registerBody(unverified));
  const used = nonce(device);
  const accepted = new WebSocket(socketURL(device, { connect_nonce: used }));
  await once(accepted, 'open');
  accepted.close();
  assert.equal(await upgradeStatus(socketURL(device, { connect_nonce: used })), 403, 'replayed');
  assert.equal(await upgradeStatus(socketURL(device, { shared_secret: 'wrong' })), 403, 'secret');
  assert.equal(await upgradeStatus(socketURL(unverified)), 403, 'unverified');
  assert.equal(await upgradeStatus(socketURL(device, { connect_nonce: nonce(device, Math.trunc(Date.now() / 1000) - 400) })), 403, 'expired');
  assert.equal(await upgradeStatus(socketURL(device, { connect_nonce: nonce(makeDevice()) })), 403, 'badly signed');
});

test('raw frames: refs echoed as sent, refusals, malformed and oversized frames close', async () => {
  const device = makeDevice();
  await registerAndVerify(device);
  const ws = await openRaw(device);
  ws.send(JSON.stringify([null, 5, 'phoenix', 'heartbeat', {}]));
  assert.deepEqual(await ws.next(), [null, 5, 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  ws.send(JSON.stringify([null, 'a', `devices:${device.id}`, 'phx_join', {}]));
  assert.deepEqual(await ws.next(), [null, 'a', `devices:${device.id}`, 'phx_reply', { status: 'ok', response: {} }]);
  ws.send(JSON.stringify(['j', 'b', 'accounts:x', 'phx_join', {}]));
  assert.equal((await ws.next())[4].response.code, 404);
  ws.send(JSON.stringify([null, 'c', 'devices:someone', 'phx_join', {}]));
  assert.equal((await ws.next())[4].response.code, 403);
  // A join replaced on the same socket is closed under its ref when it sent no join_ref, so that a client
  // does not take the close for its new channel; a push with a null ref gets no reply.
  ws.send(JSON.stringify([null, 'e', `devices:${device.id}`, 'phx_join', {}]));
  assert.deepEqual(await ws.next(), ['a', 'a', `devices:${device.id}`, 'phx_close', {}]);
  assert.deepEqual(await ws.next(), [null, 'e', `devices:${device.id}`, 'phx_reply', { status: 'ok', response: {} }]);
  ws.send(JSON.stringify(['e', null, `devices:${device.id}`, 'remove_apns_device_token', {}]));
  ws.send(JSON.stringify([null, 'd', 'timelines:x', 'activity', {}]));
  assert.deepEqual((await ws.next())[4], { status: 'error', response: { reason: 'unmatched topic' } });
  ws.send('["not","a","frame"]');
  const [code] = await once(ws, 'close');
  assert.equal(code, 1008);

  // A message over 4 MiB sent whole is refused with a closing handshake (1009), not a reset.
  const big = await openRaw(device);
  big.send(JSON.stringify([null, '1', 'phoenix', 'heartbeat', { pad: 'x'.repeat(5 * 1024 * 1024) }]));
  const [bigCode] = await once(big, 'close');
  assert.equal(bigCode, 1009);
  const after = await openRaw(device);
  after.send(JSON.stringify([null, '2', 'phoenix', 'heartbeat', {}]));
  assert.deepEqual(await after.next(), [null, '2', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  after.close();
});

test('the official Phoenix client joins, pushes, beats, reconnects and rejoins', async () => {
  const device = makeDevice();
  await registerAndVerify(device);
  let opened = 0;
  const socket = new Socket(`ws://127.0.0.1:${port}/socket`, {
    transport: WebSocket,
    heartbeatIntervalMs: 100,
    reconnectAfterMs: () => 50,
    rejoinAfterMs: () => 50,
    params: () => ({ device_id: device.id, shared_secret: secret, connect_nonce: nonce(device), version: '2' }),
  });
  socket.onOpen(() => { opened += 1; });
  socket.connect();
  const channel = socket.channel(`devices:${device.id}`, {});
  const joins = [];
  await new Promise((resolve, reject) => channel.join().receive('ok', (r) => { joins.push(r); resolve(); })
    .receive('error', reject).receive('timeout', reject));
  const reply = await new Promise((resolve) => channel.push('remove_apns_device_token', {}).receive('ok', resolve));
  assert.deepEqual(reply, {});
  const refused = await new Promise((resolve) => channel.push('no_such_event', {}).receive('error', resolve));
  assert.equal(refused.code, 404);

  // Several heartbeats pass without the client giving up on the connection.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(opened, 1);
  assert.equal(socket.isConnected(), true);

  // A malformed frame makes the server close; the client reconnects with a fresh nonce and rejoins.
  // A push on a channel that was not joined again would get "unmatched topic" instead of ok.
  socket.conn.send('garbage');
  while (opened < 2) await new Promise((resolve) => setTimeout(resolve, 20));
  const afterRejoin = await new Promise((resolve, reject) =>
    channel.push('remove_apns_device_token', {}).receive('ok', resolve).receive('error', reject));
  assert.deepEqual(afterRejoin, {});

  const other = socket.channel('devices:someone-else', {});
  const error = await new Promise((resolve) => other.join().receive('error', resolve));
  assert.equal(error.code, 403);
  socket.disconnect();
});
