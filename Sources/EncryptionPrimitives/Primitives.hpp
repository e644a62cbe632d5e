#pragma once

#include <cstddef>
#include <cstdint>

// The primitive layer over libsodium: plain functions over working sets. A working set is a block of
// slots, each pointing to its own heap buffer; the layer allocates them, wipes every buffer with sodium_memzero
// (over its whole capacity, or a stream's message and cipher up to where they were ever written) and frees them.
// Operations return a status code: 0 success, -1 libsodium refused, -2 a length above its capacity (in the stream
// functions: a tag problem), -3 a stream length above its capacity. Nothing here locks, and nothing checks a slot for
// null.
namespace quoril::EncryptionPrimitives {

// The largest capacity a working set takes.
inline constexpr std::uint64_t maxCapacity = 2'147'483'647;

int encryption_init();
int version_major();
int version_minor();
int version_patch();

// Secret box (XSalsa20-Poly1305).
struct SymmetricWorkingSet {
    std::uint8_t* key;      // 32
    std::uint8_t* nonce;    // 24
    std::uint8_t* message;  // maxMessageSize
    std::uint8_t* cipher;   // maxCipherSize
    std::uint64_t* maxMessageSize;
    std::uint64_t* maxCipherSize;
    std::uint64_t* messageSize;
    std::uint64_t* cipherSize;
};
constexpr std::size_t symmetric_key_size() noexcept {
    return 32;
}
constexpr std::size_t symmetric_nonce_size() noexcept {
    return 24;
}
constexpr std::size_t symmetric_mac_size() noexcept {
    return 16;
}
SymmetricWorkingSet* symmetric_allocate(std::uint64_t maxMessageSize);
int symmetric_encrypt(SymmetricWorkingSet* ws);
int symmetric_decrypt(SymmetricWorkingSet* ws);
int symmetric_free(SymmetricWorkingSet* ws);

// Sealed box (X25519, XSalsa20-Poly1305).
struct PublicBoxWorkingSet {
    std::uint8_t* publicKey;   // 32
    std::uint8_t* privateKey;  // 32
    std::uint8_t* message;     // maxMessageSize
    std::uint8_t* cipher;      // maxCipherSize
    std::uint64_t* maxMessageSize;
    std::uint64_t* maxCipherSize;
    std::uint64_t* messageSize;
    std::uint64_t* cipherSize;
};
struct PublicBoxKeyPair {
    std::uint8_t* publicKey;   // 32
    std::uint8_t* privateKey;  // 32
};
constexpr std::size_t public_box_public_key_size() noexcept {
    return 32;
}
constexpr std::size_t public_box_private_key_size() noexcept {
    return 32;
}
constexpr std::size_t public_box_seal_size() noexcept {
    return 48;
}
PublicBoxKeyPair* public_box_keypair();
int public_box_keypair_free(PublicBoxKeyPair* kp);
PublicBoxWorkingSet* public_box_allocate(std::uint64_t maxMessageSize);
int public_box_seal(PublicBoxWorkingSet* ws);
int public_box_open(PublicBoxWorkingSet* ws);
// Wipes keys, message, cipher and the two length cells; keeps the capacities, so the set can be used again.
int public_box_reset(PublicBoxWorkingSet* ws);
int public_box_free(PublicBoxWorkingSet* ws);

// Detached signatures (Ed25519).
struct PublicSignatureWorkingSet {
    std::uint8_t* publicKey;   // 32
    std::uint8_t* privateKey;  // 64
    std::uint8_t* message;     // maxMessageSize
    std::uint8_t* signature;   // 64
    std::uint64_t* maxMessageSize;
    std::uint64_t* messageSize;
};
struct PublicSignatureKeyPair {
    std::uint8_t* publicKey;   // 32
    std::uint8_t* privateKey;  // 64
};
constexpr std::size_t public_signature_public_key_size() noexcept {
    return 32;
}
constexpr std::size_t public_signature_private_key_size() noexcept {
    return 64;
}
constexpr std::size_t public_signature_size() noexcept {
    return 64;
}
PublicSignatureKeyPair* public_signature_keypair();
int public_signature_keypair_free(PublicSignatureKeyPair* kp);
PublicSignatureWorkingSet* public_signature_allocate(std::uint64_t maxMessageSize);
int public_signature_sign(PublicSignatureWorkingSet* ws);
int public_signature_verify(PublicSignatureWorkingSet* ws);
// Wipes keys, message, signature and the length cell; keeps the capacity, so the set can be used again.
int public_signature_reset(PublicSignatureWorkingSet* ws);
int public_signature_free(PublicSignatureWorkingSet* ws);

// Password hash (Argon2id 1.3, 3 passes over 64 MiB).
struct PasswordHashWorkingSet {
    std::uint8_t* out;       // 32
    std::uint8_t* password;  // maxPasswordSize
    std::uint64_t* passwordSize;
    std::uint8_t* salt;  // 16
    std::uint64_t* maxPasswordSize;
};
constexpr std::size_t pwhash_salt_size() noexcept {
    return 16;
}
constexpr std::size_t pwhash_out_size() noexcept {
    return 32;
}
PasswordHashWorkingSet* pwhash_allocate(std::uint64_t maxPasswordSize);
int pwhash_expand(PasswordHashWorkingSet* ws);
// Wipes out, password, its length cell and salt; keeps the capacity, so the set can be used again.
int pwhash_reset(PasswordHashWorkingSet* ws);
int pwhash_free(PasswordHashWorkingSet* ws);

// Chunked secret stream (XChaCha20-Poly1305). Tags: 0 message, 1 final.
struct StreamWorkingSet {
    std::uint8_t* state;    // 52, libsodium's stream state
    std::uint8_t* key;      // 32
    std::uint8_t* header;   // 24
    std::uint8_t* message;  // maxMessageSize
    std::uint8_t* cipher;   // maxCipherSize
    std::uint64_t* tag;
    std::uint64_t* maxMessageSize;
    std::uint64_t* maxCipherSize;
    std::uint64_t* messageSize;
    std::uint64_t* cipherSize;
    // How far message and cipher have ever been written: the wipe at release covers that much of each,
    // which is every byte the set has held (untouched pages of a large buffer need no wipe).
    std::uint64_t messageWritten;
    std::uint64_t cipherWritten;
};
constexpr std::size_t stream_key_size() noexcept {
    return 32;
}
constexpr std::size_t stream_header_size() noexcept {
    return 24;
}
constexpr std::size_t stream_mac_size() noexcept {
    return 17;
}
StreamWorkingSet* stream_allocate(std::uint64_t maxMessageSize);
int stream_encrypter_initialize(StreamWorkingSet* ws);
int stream_decrypter_initialize(StreamWorkingSet* ws);
int stream_encrypter_encrypt(StreamWorkingSet* ws);
int stream_decrypter_decrypt(StreamWorkingSet* ws);
// As the two above, with the set's stream state but between the caller's buffers: messageSize bytes of message
// into cipher (room for messageSize + 17), or cipherSize bytes of cipher into message (room for
// cipherSize - 17). The set's message and cipher buffers are not used; the length written is returned in
// *cipherSize or *messageSize. On a failure of decryption message may hold plaintext: the caller wipes it.
int stream_encrypter_encrypt_into(StreamWorkingSet* ws, const std::uint8_t* message, std::uint64_t messageSize,
                                  std::uint64_t tag, std::uint8_t* cipher, std::uint64_t* cipherSize);
int stream_decrypter_decrypt_into(StreamWorkingSet* ws, const std::uint8_t* cipher, std::uint64_t cipherSize,
                                  std::uint64_t tag, std::uint8_t* message, std::uint64_t* messageSize);
int stream_free(StreamWorkingSet* ws);

}  // namespace quoril::EncryptionPrimitives
