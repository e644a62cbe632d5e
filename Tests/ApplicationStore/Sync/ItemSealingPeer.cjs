// Makes what another member's device sends for a new item, with libsodium-wrappers, an implementation independent
// of the application's: a fresh item key sealed for the space's public key, and the item's metadata in a secret
// box (nonce first) under that key.
// Usage: node ItemSealingPeer.cjs <spacePublicKey> <metadataJSON>, keys and output as base64url without padding.
// Prints "<itemKey> <sealedItemKey> <encryptedMetadata>", or exits 1.
const sodium = require('libsodium-wrappers');

(async () => {
  await sodium.ready;
  const variant = sodium.base64_variants.URLSAFE_NO_PADDING;
  const [publicKey, metadata] = process.argv.slice(2);
  const itemKey = sodium.crypto_secretbox_keygen();
  const sealed = sodium.crypto_box_seal(itemKey, sodium.from_base64(publicKey, variant));
  const nonce = sodium.randombytes_buf(sodium.crypto_secretbox_NONCEBYTES);
  const box = sodium.crypto_secretbox_easy(sodium.from_string(metadata), nonce, itemKey);
  const joined = new Uint8Array(nonce.length + box.length);
  joined.set(nonce);
  joined.set(box, nonce.length);
  process.stdout.write([itemKey, sealed, joined].map((bytes) => sodium.to_base64(bytes, variant)).join(' '));
})().catch(() => process.exit(1));
