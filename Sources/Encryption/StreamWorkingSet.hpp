#pragma once

#include "Encryption/Chunk.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Shared/EncryptionError.hpp"
#include "Shared/StreamTracker.hpp"

#include <cstdint>
#include <span>

// The steps every stream encrypter and decrypter takes on its working set (internal to the module).
namespace quoril::Encryption::detail {

// Refuses a maximum chunk size outside the range a stream accepts.
void requireServableChunkSize(std::int64_t maxChunkSize, Shared::EncryptionErrorCase failure);

struct EncryptingWorkingSet {
    Shared::StreamTracker tracker;
    Data key;
    Data header;
};

// A working set for slices of up to maxMessageSize bytes under a fresh random key, initialised as encrypter.
EncryptingWorkingSet startEncrypting(std::int64_t maxMessageSize);

// A working set whose cipher capacity is maxMessageSize + 17, initialised as decrypter. A key of another
// length than 32 bytes throws incorrectKeySize, a header of another length than 24 bytes invalidArguments.
Shared::StreamTracker startDecrypting(std::span<const std::uint8_t> key, std::span<const std::uint8_t> header,
                                      std::int64_t maxMessageSize);

// The cipher of one slice, in the stream's order.
Data encryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> plaintext, Chunk::Tag tag);
// The cipher of the first messageSize bytes already in the working set's message buffer.
Data encryptMessageBuffer(Shared::StreamTracker& tracker, std::size_t messageSize, Chunk::Tag tag);
// The plaintext of one chunk; the claimed tag must be the authenticated one.
Data decryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> cipher, Chunk::Tag tag);
// The same, written into the storage of `buffer` (its bytes are overwritten): a buffer at least as large as
// the plaintext is not zero-filled first, as a new one is.
Data decryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> cipher, Chunk::Tag tag, Data buffer);

}  // namespace quoril::Encryption::detail
