#include "Encryption/StreamWorkingSet.hpp"

#include "Encryption/Encryption.hpp"
#include "Encryption/Stream.hpp"
#include "Encryption/WorkingSetCopies.hpp"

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
    std::uint8_t* message = tracker.message();
    if (message == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    // The length is checked before the copy: the message buffer holds no more than its capacity.
    if (plaintext.size() > *tracker.maxMessageSize()) throw EncryptionError(EncryptionErrorCase::messageExceedsMaxSize);
    copyIn(message, plaintext);
    return encryptMessageBuffer(tracker, plaintext.size(), tag);
}

Data encryptMessageBuffer(Shared::StreamTracker& tracker, std::size_t messageSize, Chunk::Tag tag) {
    if (tracker.messageSize() == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    *tracker.messageSize() = messageSize;
    *tracker.tag() = static_cast<std::uint64_t>(tag);
    tracker.encrypt();
    return copyOut(tracker.cipher(), *tracker.cipherSize());
}

Data decryptChunk(Shared::StreamTracker& tracker, std::span<const std::uint8_t> cipher, Chunk::Tag tag) {
    std::uint8_t* buffer = tracker.cipher();
    if (buffer == nullptr) throw EncryptionError(EncryptionErrorCase::trackerAlreadyDeallocated);
    if (cipher.size() > *tracker.maxCipherSize()) throw EncryptionError(EncryptionErrorCase::cipherExceedsMaxSize);
    copyIn(buffer, cipher);
    *tracker.cipherSize() = cipher.size();
    *tracker.tag() = static_cast<std::uint64_t>(tag);
    tracker.decrypt();
    return copyOut(tracker.message(), *tracker.messageSize());
}

}  // namespace quoril::Encryption::detail
