// What the node peers share: a quoril-server child on a free port with a shared secret of the caller's, and the
// base64url forms the server speaks.
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import sodium from 'libsodium-wrappers';

// Starts the server and resolves once it has announced its port; stop() ends it and removes its folder.
export async function startServer(secret, folderPrefix) {
  await sodium.ready;
  const folder = mkdtempSync(join(tmpdir(), folderPrefix));
  writeFileSync(join(folder, 'secret'), secret + '\n');
  const server = spawn(process.env.QUORIL_SERVER, ['--port', '0', '--data-dir', join(folder, 'data'),
    '--shared-secret-file', join(folder, 'secret')], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  let port;
  for await (const chunk of server.stdout) {
    output += chunk;
    const match = output.match(/listening on 127\.0\.0\.1:(\d+)/);
    if (match) { port = Number(match[1]); break; }
  }
  const stop = () => {
    server.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  };
  return { port, stop };
}

// Only once sodium.ready has resolved (startServer awaits it).
export const b64u = (bytes) => sodium.to_base64(bytes, sodium.base64_variants.URLSAFE_NO_PADDING);
export const fromB64u = (text) => sodium.from_base64(text, sodium.base64_variants.URLSAFE_NO_PADDING);
