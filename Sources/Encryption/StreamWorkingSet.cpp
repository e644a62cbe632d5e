#include "Encryption/StreamWorkingSet.hpp"

#include "Encryption/Encryption.hpp"
#include "Encryption/Stream.hpp"
#include "Encryption/WorkingSetCopies.hpp"

#include <sodium.h>

namespace quoril::Encryption::detail {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

void requireServableChunkSize(std::int64_t maxChunkSize, EncryptionErrorCase failure) {
    if (maxChunkSize < Stream::minChunkSize || maxChunkSize > Stream::maxChunkSizeLimit) {
        throw EncryptionError(failure);
    }
}

EncryptingWorkingSet startEncrypting(std::int64_t maxMessageSize) {
    Shared::StreamTracker tracker(maxMessageSize);
    Data key = randomBytes(Stream::keySize);
    copyIn(tracker.key(), key);
    tracker.initializeStreamEncrypter();
    Data header = copyOut(tracker.header(), Stream::headerSize);
    return {std::move(tracker), std::move(key), std::move(header)};
}

Shared::StreamTracker startDecrypting(std::span<const std::uint8_t> key, std::span<const std::uint8_t> header,
                                      std::int64_t maxMessageSize) {
    requireSize(key, Stream::keySize, EncryptionErrorCase::incorrectKeySize);
    requireSize(header, Stream::headerSize, EncryptionErrorCase::invalidArguments);
    Shared::StreamTracker tracker(maxMessageSize);
    copyIn(tracker.key(), key);
    copyIn(tracker.header(), header);
    tracker.initializeStreamDecrypter();
    return tracker;
}

Data encryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> plaintext, Chunk::Tag tag) {
    if (tracker.message() == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    if (plaintext.size() > *tracker.maxMessageSize()) throw EncryptionError(EncryptionErrorCase::messageExceedsMaxSize);
    // Straight from the caller's slice into the chunk: no staging copy in the working set.
    Data cipher(plaintext.size() + Stream::macSize);
    cipher.resize(tracker.encrypt(plaintext, static_cast<std::uint64_t>(tag), cipher.data()));
    return cipher;
}

Data encryptMessageBuffer(Shared::StreamTracker& tracker, std::size_t messageSize, Chunk::Tag tag) {
    const std::uint8_t* message = tracker.message();
    if (message == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    tracker.noteMessageWritten(messageSize);
    return encryptChunk(tracker, {message, messageSize}, tag);
}

Data decryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> cipher, Chunk::Tag tag) {
    return decryptChunk(tracker, cipher, tag, Data());
}

Data decryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> cipher, Chunk::Tag tag, Data buffer) {
    if (tracker.cipher() == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    if (cipher.size() > *tracker.maxCipherSize()) throw EncryptionError(EncryptionErrorCase::cipherExceedsMaxSize);
    // Straight from the chunk into the result; a chunk that fails (a wrong claimed tag included, which
    // decrypts before it is refused) leaves no plaintext behind. Shrinking the buffer writes nothing.
    const auto macSize = static_cast<std::size_t>(Stream::macSize);
    buffer.resize(cipher.size() > macSize ? cipher.size() - macSize : 0);
    try {
        buffer.resize(tracker.decrypt(cipher, static_cast<std::uint64_t>(tag), buffer.data()));
    } catch (...) {
        sodium_memzero(buffer.data(), buffer.size());
        throw;
    }
    return buffer;
}

}  // namespace quoril::Encryption::detail
