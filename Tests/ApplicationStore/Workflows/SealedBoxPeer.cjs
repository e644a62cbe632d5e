// Opens a sealed box with libsodium-wrappers, an implementation independent of the application's.
// Usage: node SealedBoxPeer.cjs <box> <publicKey> <privateKey>, base64url without padding.
// Prints the opened bytes as base64url, or exits 1.
const sodium = require('libsodium-wrappers');

(async () => {
  await sodium.ready;
  const variant = sodium.base64_variants.URLSAFE_NO_PADDING;
  const bytes = (text) => sodium.from_base64(text, variant);
  const [box, publicKey, privateKey] = process.argv.slice(2);
  process.stdout.write(sodium.to_base64(sodium.crypto_box_seal_open(bytes(box), bytes(publicKey), bytes(privateKey)), variant));
})().catch(() => process.exit(1));
