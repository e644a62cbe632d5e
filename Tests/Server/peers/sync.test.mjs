// Two devices follow one timeline through quoril-server with the official Phoenix JavaScript client:
// the logs, their paging, broadcasts to every joined socket (the sender's too) and the join refusals.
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
  ({ port, stop: stopServer } = await startServer(secret, 'quoril-sync-peers-'));
  assert.ok(port, 'the server announced its port');
});

after(() => stopServer?.());

const newID = () => b64u(sodium.randombytes_buf(16));

async function post(path, body) {
  const response = await fetch(`http://127.0.0.1:${port}${path}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

async function verifiedDevice() {
  const device = { id: newID(), sealing: sodium.crypto_box_keypair(), signing: sodium.crypto_sign_keypair() };
  const challenge = await post('/api/v1/devices/new', {
    color: 'blue.1', id: device.id, name: 'Peer',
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

function connect(device) {
  const socket = new Socket(`ws://127.0.0.1:${port}/socket`, {
    transport: WebSocket,
    params: () => {
      const random = sodium.randombytes_buf(8);
      const seconds = Math.trunc(Date.now() / 1000);
      const signed = sodium.crypto_sign_detached(new Uint8Array([...random, ...sodium.from_string('.' + seconds)]),
        device.signing.privateKey);
      return { device_id: device.id, shared_secret: secret, connect_nonce: `${b64u(random)}.${seconds}.${b64u(signed)}`, version: '2' };
    },
  });
  socket.connect();
  return socket;
}

// A joined channel whose "activity" messages are collected in arrival order.
async function joined(socket, topic) {
  const channel = socket.channel(topic, {});
  channel.activities = [];
  channel.waiters = [];
  channel.on('activity', (entry) => {
    channel.activities.push(entry);
    channel.waiters.splice(0).forEach((wake) => wake());
  });
  channel.closed = new Promise((resolve) => channel.onClose(resolve));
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

const joinRefusal = (socket, topic) => new Promise((resolve) => socket.channel(topic, {}).join()
  .receive('ok', () => resolve('ok')).receive('error', (response) => resolve(response.code)));

async function pullAll(channel) {
  const entries = [];
  let after = 0;
  for (;;) {
    const { ok } = await push(channel, 'get_activities', { after_offset: after, limit: 100 });
    entries.push(...ok.activities);
    if (ok.top_offset >= ok.max_offset) return entries;
    after = ok.top_offset;
  }
}

test('two devices follow one timeline: broadcasts in offset order to every joined socket, paging, refusals', async () => {
  const owner = await verifiedDevice();
  const second = await verifiedDevice();
  const ownerSocket = connect(owner);
  const ownerDevice = await joined(ownerSocket, `devices:${owner.id}`);

  const timelineID = newID();
  const spaceID = newID();
  const publicKeyID = newID();
  const created = await push(ownerDevice, 'create_timeline', {
    timeline: { id: timelineID },
    space: { id: spaceID, name: 'Trips', theme: 'blue' },
    public_key: { id: publicKeyID, data: b64u(sodium.randombytes_buf(32)), generation: 0 },
    encrypted_private_key: { id: newID(), public_key_id: publicKeyID, encrypted_data: b64u(sodium.randombytes_buf(48)) },
  });
  assert.deepEqual(created, { ok: {} });
  const [createEntry] = await ownerDevice.waitFor(1);
  assert.equal(createEntry.type, 'create_timeline_activity');
  assert.equal(createEntry.offset, 1);
  assert.equal(createEntry.device_id, owner.id);
  assert.equal(createEntry.timeline.space.generation, 1);

  const ownerTimeline = await joined(ownerSocket, `timelines:${timelineID}`);
  const secondSocket = connect(second);
  assert.equal(await joinRefusal(secondSocket, `timelines:${timelineID}`), 403);
  assert.equal(await joinRefusal(secondSocket, `timelines:${newID()}`), 404);

  const keys = [{ id: newID(), public_key_id: publicKeyID, encrypted_data: b64u(sodium.randombytes_buf(48)) }];
  assert.deepEqual(await push(ownerTimeline, 'add_device', { id: second.id, encrypted_private_keys: keys }), { ok: {} });
  const secondDevice = await joined(secondSocket, `devices:${second.id}`);
  const [invitation] = await pullAll(secondDevice);
  assert.equal(invitation.type, 'create_timeline_activity');
  assert.deepEqual(invitation.encrypted_private_keys, keys);

  const secondTimeline = await joined(secondSocket, `timelines:${timelineID}`);
  // The devices take turns changing the space; a replayed generation is refused as stale.
  for (let generation = 1; generation <= 130; generation += 1) {
    const writer = generation % 2 ? ownerTimeline : secondTimeline;
    assert.deepEqual(await push(writer, 'update_space', { id: spaceID, generation, name: `Trips ${generation}`, theme: 'red' }),
      { ok: {} });
  }
  assert.deepEqual(await push(ownerTimeline, 'update_space', { id: spaceID, generation: 1, name: 'Late', theme: 'red' }),
    { error: { code: 422, reason: 'stale generation' } });
  assert.equal((await push(ownerTimeline, 'update_space', { id: newID(), generation: 131, name: 'X', theme: 'red' })).error.code, 403);

  // add_device is offset 1 of the timeline log (only the owner was joined then); the 130 updates follow
  // without gaps, the same on both sockets, the sender's included.
  const [added, ...seenByOwner] = await ownerTimeline.waitFor(131);
  assert.deepEqual([added.type, added.offset, added.device.id], ['add_device_activity', 1, second.id]);
  const seenBySecond = await secondTimeline.waitFor(130);
  assert.deepEqual(seenByOwner, seenBySecond);
  assert.deepEqual(seenBySecond.map((entry) => entry.offset), Array.from({ length: 130 }, (_, i) => i + 2));
  assert.equal(seenBySecond.at(-1).space.generation, 131);

  const pages = [];
  let after = 0;
  for (;;) {
    const { ok } = await push(secondTimeline, 'get_activities', { after_offset: after, limit: 100 });
    pages.push(ok.activities.length);
    assert.equal(ok.needs_full_sync, false);
    if (ok.top_offset >= ok.max_offset) break;
    after = ok.top_offset;
  }
  assert.deepEqual(pages, [100, 31]);
  const ahead = await push(secondTimeline, 'get_activities', { after_offset: 500, limit: 100 });
  assert.equal(ahead.ok.needs_full_sync, true);

  // Deleting closes the topic on every socket; a later join is refused as gone.
  assert.deepEqual(await push(ownerTimeline, 'delete_timeline', {}), { ok: {} });
  await Promise.all([ownerTimeline.closed, secondTimeline.closed]);
  assert.equal(await joinRefusal(secondSocket, `timelines:${timelineID}`), 410);
  const [deleted] = (await pullAll(secondDevice)).slice(1);
  assert.deepEqual([deleted.type, deleted.timeline_id], ['delete_timeline_activity', timelineID]);

  ownerSocket.disconnect();
  secondSocket.disconnect();
});

test('a guest device is removed with a key rotation: the next generation only, the removed socket closed out', async () => {
  const owner = await verifiedDevice();
  const guest = await verifiedDevice();
  const other = await verifiedDevice();
  const ownerSocket = connect(owner);
  const ownerDevice = await joined(ownerSocket, `devices:${owner.id}`);
  const timelineID = newID();
  const spaceID = newID();
  const first = { id: newID(), keys: sodium.crypto_box_keypair() };
  const seal = (privateKey, recipient) => b64u(sodium.crypto_box_seal(privateKey, recipient));
  assert.deepEqual(await push(ownerDevice, 'create_timeline', {
    timeline: { id: timelineID },
    space: { id: spaceID, name: 'Trips', theme: 'blue' },
    public_key: { id: first.id, data: b64u(first.keys.publicKey), generation: 0 },
    encrypted_private_key: { id: newID(), public_key_id: first.id, encrypted_data: seal(first.keys.privateKey, owner.sealing.publicKey) },
  }), { ok: {} });
  const ownerTimeline = await joined(ownerSocket, `timelines:${timelineID}`);
  for (const member of [guest, other]) {
    const keys = [{ id: newID(), public_key_id: first.id, encrypted_data: seal(first.keys.privateKey, member.sealing.publicKey) }];
    assert.deepEqual(await push(ownerTimeline, 'add_device', { id: member.id, encrypted_private_keys: keys }), { ok: {} });
  }
  const guestSocket = connect(guest);
  const guestTimeline = await joined(guestSocket, `timelines:${timelineID}`);
  const otherSocket = connect(other);
  const otherTimeline = await joined(otherSocket, `timelines:${timelineID}`);

  const removal = (generation) => {
    const next = { id: newID(), keys: sodium.crypto_box_keypair() };
    return {
      next,
      payload: {
        id: guest.id,
        next_public_key: { id: next.id, space_id: spaceID, data: b64u(next.keys.publicKey), generation },
        encrypted_private_keys: [
          { id: newID(), public_key_id: next.id, encrypted_data: seal(next.keys.privateKey, owner.sealing.publicKey) },
          { id: newID(), public_key_id: first.id, encrypted_data: seal(first.keys.privateKey, owner.sealing.publicKey) },
        ],
      },
    };
  };
  // A guest removes no other guest; generations follow the newest one without a gap.
  assert.equal((await push(otherTimeline, 'remove_device', removal(1).payload)).error.code, 403);
  assert.equal((await push(ownerTimeline, 'remove_device', removal(2).payload)).error.code, 422);
  const accepted = removal(1);
  assert.deepEqual(await push(ownerTimeline, 'remove_device', accepted.payload), { ok: {} });
  // The same generation made again (a rotation racing this one) is refused.
  assert.equal((await push(ownerTimeline, 'remove_device', { ...removal(1).payload, id: other.id })).error.code, 422);

  // Every member sees the removal with the new public key; the removed device's channel closes.
  await guestTimeline.closed;
  const [removed] = await otherTimeline.waitFor(1);  // joined after both adds
  assert.deepEqual([removed.type, removed.device_id, removed.next_public_key.generation, removed.next_public_key.data],
    ['remove_device_activity', guest.id, 1, b64u(accepted.next.keys.publicKey)]);
  assert.equal(await joinRefusal(guestSocket, `timelines:${timelineID}`), 403);

  // The owner's own log carries the new generation, which its key opens and which pairs with the public key.
  const delivery = (await pullAll(ownerDevice)).at(-1);
  assert.equal(delivery.type, 'create_timeline_activity');
  const sealedNext = delivery.encrypted_private_keys.find((key) => key.public_key_id === accepted.next.id);
  const opened = sodium.crypto_box_seal_open(fromB64u(sealedNext.encrypted_data), owner.sealing.publicKey, owner.sealing.privateKey);
  assert.deepEqual(sodium.crypto_scalarmult_base(opened), accepted.next.keys.publicKey);
  assert.deepEqual(delivery.timeline.space.public_keys.map((key) => key.generation), [0, 1]);

  ownerSocket.disconnect();
  guestSocket.disconnect();
  otherSocket.disconnect();
});
