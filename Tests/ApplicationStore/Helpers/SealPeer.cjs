// Opens what the application sealed, with libsodium-wrappers as an independent implementation.
// Usage: node SealPeer.cjs sealed <box> <publicKey> <privateKey>   (a sealed box)
//        node SealPeer.cjs secretbox <box> <key>                  (nonce | tag | ciphertext)
// Arguments are base64url without padding; prints the opened bytes as UTF-8 text, or exits 1.
const sodium = require('libsodium-wrappers');

(async () => {
  await sodium.ready;
  const bytes = (text) => sodium.from_base64(text, sodium.base64_variants.URLSAFE_NO_PADDING);
  const [kind, ...args] = process.argv.slice(2);
  let opened;
  if (kind === 'sealed') {
    opened = sodium.crypto_box_seal_open(bytes(args[0]), bytes(args[1]), bytes(args[2]));
  } else if (kind === 'secretbox') {
    const box = bytes(args[0]);
    const nonce = box.slice(0, sodium.crypto_secretbox_NONCEBYTES);
    opened = sodium.crypto_secretbox_open_easy(box.slice(sodium.crypto_secretbox_NONCEBYTES), nonce, bytes(args[1]));
  } else {
    process.exit(2);
  }
  process.stdout.write(sodium.to_string(opened));
})().catch(() => process.exit(1));
