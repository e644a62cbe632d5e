#pragma once

#include "EncryptionPrimitives/Primitives.hpp"

#include <cstdint>

// Sizes of the chunked secret stream (XChaCha20-Poly1305). Key and header travel beside the chunks.
namespace quoril::Encryption::Stream {

inline constexpr std::int64_t keySize = EncryptionPrimitives::stream_key_size();
inline constexpr std::int64_t headerSize = EncryptionPrimitives::stream_header_size();
// Cipher bytes beyond each chunk's plaintext: the authenticator and the encrypted tag byte.
inline constexpr std::int64_t macSize = EncryptionPrimitives::stream_mac_size();

// The range of maximum chunk sizes a stream accepts: room for at least one plaintext byte, and no more than
// 64 MiB, since the sizes of downloaded content come from records of the server.
inline constexpr std::int64_t minChunkSize = macSize + 1;
inline constexpr std::int64_t maxChunkSizeLimit = 64 * 1024 * 1024;

// Plain arithmetic, clamping nothing: a cipher size below 17 gives a negative message size.
constexpr std::int64_t cipherSize(std::int64_t messageSize) {
    return messageSize + macSize;
}
constexpr std::int64_t messageSize(std::int64_t cipherSize) {
    return cipherSize - macSize;
}

}  // namespace quoril::Encryption::Stream
