// The official Phoenix JavaScript client's push/reply loop against a running quoril-server, for the
// realtime benchmark to compare with our client in the same run. Input from the environment; prints one
// JSON line: median and 99th-percentile latency of one push at a time, pushes per second one at a time
// and with QUORIL_IN_FLIGHT pushes outstanding, and this process's CPU time per push in each loop.
import WebSocket from 'ws';
import { Socket } from 'phoenix';
import sodium from 'libsodium-wrappers';

await sodium.ready;
const env = process.env;
const port = Number(env.QUORIL_PORT);
const deviceID = env.QUORIL_DEVICE_ID;
const signingKey = sodium.from_base64(env.QUORIL_SIGNING_KEY, sodium.base64_variants.URLSAFE_NO_PADDING);
const rounds = Number(env.QUORIL_ROUNDS ?? 2000);
const inFlight = Number(env.QUORIL_IN_FLIGHT ?? 64);
const batches = Number(env.QUORIL_BATCHES ?? 100);

function nonce() {
  const random = sodium.randombytes_buf(8);
  const seconds = Math.trunc(Date.now() / 1000);
  const message = new Uint8Array([...random, ...sodium.from_string('.' + seconds)]);
  const b64u = (bytes) => sodium.to_base64(bytes, sodium.base64_variants.URLSAFE_NO_PADDING);
  return `${b64u(random)}.${seconds}.${b64u(sodium.crypto_sign_detached(message, signingKey))}`;
}

const socket = new Socket(`ws://127.0.0.1:${port}/socket`, {
  transport: WebSocket,
  params: () => ({ device_id: deviceID, shared_secret: env.QUORIL_SECRET, connect_nonce: nonce(), version: '2' }),
});
socket.connect();
const channel = socket.channel(`devices:${deviceID}`, {});
await new Promise((resolve, reject) =>
  channel.join().receive('ok', resolve).receive('error', reject).receive('timeout', reject));

const push = () => new Promise((resolve, reject) =>
  channel.push('remove_apns_device_token', {}).receive('ok', resolve).receive('error', reject)
    .receive('timeout', reject));

const cpuMicroseconds = (since) => {
  const used = process.cpuUsage(since);
  return used.user + used.system;
};
const latencies = [];
const sequentialCPU = process.cpuUsage();
const sequentialStart = process.hrtime.bigint();
for (let round = 0; round < rounds; round += 1) {
  const start = process.hrtime.bigint();
  await push();
  latencies.push(Number(process.hrtime.bigint() - start) / 1000);
}
const sequentialSeconds = Number(process.hrtime.bigint() - sequentialStart) / 1e9;
const sequentialCPUus = cpuMicroseconds(sequentialCPU);
latencies.sort((a, b) => a - b);

const pipelinedCPU = process.cpuUsage();
const pipelinedStart = process.hrtime.bigint();
for (let batch = 0; batch < batches; batch += 1) {
  await Promise.all(Array.from({ length: inFlight }, push));
}
const pipelinedSeconds = Number(process.hrtime.bigint() - pipelinedStart) / 1e9;
const pipelinedCPUus = cpuMicroseconds(pipelinedCPU);

console.log(JSON.stringify({
  median_us: latencies[Math.floor(latencies.length / 2)],
  p99_us: latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * 99 / 100))],
  sequential_per_s: rounds / sequentialSeconds,
  pipelined_per_s: (batches * inFlight) / pipelinedSeconds,
  sequential_cpu_us_per_push: sequentialCPUus / rounds,
  pipelined_cpu_us_per_push: pipelinedCPUus / (batches * inFlight),
}));
socket.disconnect(() => process.exit(0));
