// Items and attachments through quoril-server, seen by a second device with the official Phoenix JavaScript
// client: channel events and an upload body's records land in the timeline's log and reach every joined socket.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { Socket } from 'phoenix';
import sodium from 'libsodium-wrappers';
import { startServer, b64u, fromB64u } from './quorilServer.mjs';

const secret = 'peer-secret';
let port, stopServer;

before(async () => {
  await sodium.ready;
  ({ port, stop: stopServer } = await startServer(secret, 'quoril-item-peers-'));
  assert.ok(port, 'the server announced its port');
});

after(() => stopServer?.());

const newID = () => b64u(sodium.randombytes_buf(16));
const now = () => new Date().toISOString().replace(/\.(\d{3})Z$/, '.$1000Z');

async function post(path, body) {
  const response = await fetch(`http://127.0.0.1:${port}${path}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function verifiedDevice() {
  const device = { id: newID(), sealing: sodium.crypto_box_keypair(), signing: sodium.crypto_sign_keypair() };
  const challenge = await post('/api/v1/devices/new', {
    color: 'green.1', id: device.id, name: 'Peer',
    sealing_public_key: b64u(device.sealing.publicKey), signing_public_key: b64u(device.signing.publicKey),
  });
  const plaintext = sodium.crypto_box_seal_open(fromB64u(challenge.body.encrypted_data),
    device.sealing.publicKey, device.sealing.privateKey);
  const answer = await post('/api/v1/devices', {
    id: challenge.body.id, signature: b64u(sodium.crypto_sign_detached(plaintext, device.signing.privateKey)),
  });
  assert.equal(answer.status, 201);
  return device;
}

function nonce(device) {
  const random = sodium.randombytes_buf(8);
  const seconds = Math.trunc(Date.now() / 1000);
  const signed = sodium.crypto_sign_detached(new Uint8Array([...random, ...sodium.from_string('.' + seconds)]),
    device.signing.privateKey);
  return `${b64u(random)}.${seconds}.${b64u(signed)}`;
}

function connect(device) {
  const socket = new Socket(`ws://127.0.0.1:${port}/socket`, {
    transport: WebSocket,
    params: () => ({ device_id: device.id, shared_secret: secret, connect_nonce: nonce(device), version: '2' }),
  });
  socket.connect();
  return socket;
}

async function joined(socket, topic) {
  const channel = socket.channel(topic, {});
  channel.activities = [];
  channel.waiters = [];
  channel.on('activity', (entry) => {
    channel.activities.push(entry);
    channel.waiters.splice(0).forEach((wake) => wake());
  });
  await new Promise((resolve, reject) => channel.join().receive('ok', resolve)
    .receive('error', (r) => reject(new Error(`join ${topic}: ${JSON.stringify(r)}`))).receive('timeout', reject));
  channel.waitFor = async (count) => {
    while (channel.activities.length < count) await new Promise((wake) => channel.waiters.push(wake));
    return channel.activities.slice(0, count);
  };
  return channel;
}

const push = (channel, event, payload) => new Promise((resolve) => channel.push(event, payload)
  .receive('ok', (response) => resolve({ ok: response })).receive('error', (response) => resolve({ error: response })));

// One JSON frame of an upload body: 0x2A 0x01 0x01 T E P(u32 LE) topic event payload.
function jsonFrame(topic, event, payload) {
  const [topicBytes, eventBytes, payloadBytes] = [topic, event, JSON.stringify(payload)].map((text) => Buffer.from(text));
  const header = Buffer.alloc(9);
  header.set([0x2a, 0x01, 0x01, topicBytes.length, eventBytes.length]);
  header.writeUInt32LE(payloadBytes.length, 5);
  return Buffer.concat([header, topicBytes, eventBytes, payloadBytes]);
}

const attachmentOf = (id, itemID, claimedCreator) => ({
  id, item_id: itemID, created_by_device_id: claimedCreator, generation: 0,
  encrypted_key: b64u(sodium.randombytes_buf(72)), metadata: { kind: 'note' },
  encrypted_metadata: b64u(sodium.randombytes_buf(40)), inserted_at: now(), updated_at: now(), links: [],
});

test('items and attachments reach the second device of a timeline, from the channel and from an upload body', async () => {
  const owner = await verifiedDevice();
  const second = await verifiedDevice();
  const ownerSocket = connect(owner);
  const ownerDevice = await joined(ownerSocket, `devices:${owner.id}`);

  const timelineID = newID();
  const spaceID = newID();
  const publicKeyID = newID();
  const createTimeline = {
    timeline: { id: timelineID },
    space: { id: spaceID, name: 'Trips', theme: 'blue' },
    public_key: { id: publicKeyID, data: b64u(sodium.randombytes_buf(32)), generation: 0 },
    encrypted_private_key: { id: newID(), public_key_id: publicKeyID, encrypted_data: b64u(sodium.randombytes_buf(48)) },
  };
  assert.deepEqual(await push(ownerDevice, 'create_timeline', createTimeline), { ok: {} });
  const ownerTimeline = await joined(ownerSocket, `timelines:${timelineID}`);
  // The space's key, sealed for the second device, comes with its add.
  const sealedForSecond = sodium.crypto_box_seal(sodium.randombytes_buf(32), second.sealing.publicKey);
  assert.deepEqual(await push(ownerTimeline, 'add_device', {
    id: second.id,
    encrypted_private_keys: [{ id: newID(), public_key_id: publicKeyID, encrypted_data: b64u(sealedForSecond) }],
  }), { ok: {} });
  const secondSocket = connect(second);
  const secondDevice = await joined(secondSocket, `devices:${second.id}`);
  const secondTimeline = await joined(secondSocket, `timelines:${timelineID}`);

  // The owner makes an item and an attachment, then adds the item to the space.
  const itemID = newID();
  const attachmentID = newID();
  const itemKey = b64u(sodium.randombytes_buf(80));
  assert.deepEqual(await push(ownerDevice, 'create_item',
    { id: itemID, encrypted_name: 'SXRlbQ', local_inserted_at: now() }), { ok: {} });
  assert.deepEqual(await push(ownerDevice, 'create_attachment', attachmentOf(attachmentID, itemID, second.id)), { ok: {} });
  assert.deepEqual(await push(ownerTimeline, 'add_item_to_space',
    { item_id: itemID, space_id: spaceID, target_public_key_id: publicKeyID, encrypted_item_key: itemKey }), { ok: {} });
  assert.equal((await push(ownerTimeline, 'add_item_to_space',
    { item_id: itemID, space_id: spaceID, target_public_key_id: publicKeyID, encrypted_item_key: itemKey })).error.code, 1000);

  // The second device joined after add_device (offset 1): it sees what followed.
  const [added, attached] = await secondTimeline.waitFor(2);
  assert.deepEqual([added.type, added.offset, added.item.id, added.encrypted_item_key, added.item_in_space_generation],
    ['add_item_to_space_activity', 2, itemID, itemKey, 1]);
  assert.equal(added.item.created_by_device_id, owner.id);
  assert.deepEqual([attached.type, attached.offset, attached.attachment.id], ['create_attachment_activity', 3, attachmentID]);
  // The creator is the sender, whatever the payload claimed.
  assert.equal(attached.attachment.created_by_device_id, owner.id);
  assert.equal(attached.attachment.generation, 1);

  // The second device reaches the item through the space; a stale generation is refused.
  assert.deepEqual(await push(secondDevice, 'update_item', { id: itemID, encrypted_name: 'SXRlbQ', generation: 1 }), { ok: {} });
  assert.equal((await push(secondDevice, 'update_item', { id: itemID, encrypted_name: 'SXRlbQ', generation: 1 })).error.code, 422);
  const updated = (await ownerTimeline.waitFor(4))[3];
  assert.deepEqual([updated.type, updated.offset, updated.item.generation], ['update_item_activity', 4, 2]);

  // An upload body replays the timeline and carries a second item: its records land in the log and are broadcast.
  const uploadedItem = newID();
  const uploadedAttachment = newID();
  const body = Buffer.concat([
    jsonFrame(`devices:${owner.id}`, 'phx_join', {}),
    jsonFrame(`devices:${owner.id}`, 'create_timeline', createTimeline),
    jsonFrame(`timelines:${timelineID}`, 'phx_join', {}),
    jsonFrame(`devices:${owner.id}`, 'create_item', { id: uploadedItem, encrypted_name: 'SXRlbQ', local_inserted_at: now() }),
    jsonFrame(`timelines:${timelineID}`, 'add_item_to_space',
      { item_id: uploadedItem, space_id: spaceID, target_public_key_id: publicKeyID, encrypted_item_key: itemKey }),
    jsonFrame(`devices:${owner.id}`, 'create_attachment', attachmentOf(uploadedAttachment, uploadedItem, owner.id)),
  ]);
  const put = () => fetch(`http://127.0.0.1:${port}/binary/api/user/${owner.id}`, {
    method: 'PUT', body,
    headers: { 'Content-Type': 'application/x.velmora.binary.v1', 'X-Velmora-Nonce': nonce(owner) },
  });
  const uploaded = await put();
  assert.equal(uploaded.status, 200);
  assert.equal(await uploaded.text(), '{}');
  const fromUpload = (await secondTimeline.waitFor(5)).slice(3);
  assert.deepEqual(fromUpload.map((entry) => [entry.type, entry.offset]),
    [['add_item_to_space_activity', 5], ['create_attachment_activity', 6]]);
  assert.equal(fromUpload[0].item.id, uploadedItem);
  assert.equal(fromUpload[1].attachment.id, uploadedAttachment);

  // A retried body replays every record: acknowledged, and the log does not grow.
  const retried = await put();
  assert.equal(retried.status, 200);
  const { ok: page } = await push(secondTimeline, 'get_activities', { after_offset: 0, limit: 100 });
  assert.equal(page.max_offset, 6);
  assert.deepEqual(page.activities.slice(4), fromUpload);

  ownerSocket.disconnect();
  secondSocket.disconnect();
});
