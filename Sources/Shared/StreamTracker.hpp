#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

#include <cstdint>
#include <span>

namespace quoril::Shared {

// Owns one secret-stream working set for the life of a stream. Accessors give the slot, or null once
// released. Not safe for concurrent use: the stream types serialise their chunks.
class StreamTracker
    : public detail::Tracker<EncryptionPrimitives::StreamWorkingSet, EncryptionPrimitives::stream_free> {
public:
    using WorkingSet = EncryptionPrimitives::StreamWorkingSet;

    // Throws messageExceedsMaxSize for a capacity above 2,147,483,647, invalidPointerValue when out of memory.
    explicit StreamTracker(std::int64_t maxMessageSize);

    std::uint8_t* state() const noexcept { return slot(&WorkingSet::state); }
    std::uint8_t* key() const noexcept { return slot(&WorkingSet::key); }
    std::uint8_t* header() const noexcept { return slot(&WorkingSet::header); }
    std::uint8_t* message() const noexcept { return slot(&WorkingSet::message); }
    std::uint8_t* cipher() const noexcept { return slot(&WorkingSet::cipher); }
    std::uint64_t* tag() const noexcept { return slot(&WorkingSet::tag); }
    std::uint64_t* maxMessageSize() const noexcept { return slot(&WorkingSet::maxMessageSize); }
    std::uint64_t* maxCipherSize() const noexcept { return slot(&WorkingSet::maxCipherSize); }
    std::uint64_t* messageSize() const noexcept { return slot(&WorkingSet::messageSize); }
    std::uint64_t* cipherSize() const noexcept { return slot(&WorkingSet::cipherSize); }

    // The tracker's own state, named apart from the first slot.
    TrackerState trackerState() const noexcept { return Tracker::state(); }

    void initializeStreamEncrypter();
    void initializeStreamDecrypter();
    void encrypt();
    void decrypt();
    // With this set's stream state, between the caller's buffers (the set's message and cipher are not
    // used): encrypts message into cipher (room for message.size() + 17), or decrypts cipher into message
    // (room for cipher.size() - 17); returns the length written. Fails as encrypt() and decrypt() do; after
    // a failed decryption the caller wipes message.
    std::uint64_t encrypt(std::span<const std::uint8_t> message, std::uint64_t tag, std::uint8_t* cipher);
    std::uint64_t decrypt(std::span<const std::uint8_t> cipher, std::uint64_t tag, std::uint8_t* message);
    // Records that the caller wrote up to size bytes into the message buffer itself (a read into it), so
    // that the wipe at release covers them.
    void noteMessageWritten(std::uint64_t size) noexcept;
};

}  // namespace quoril::Shared
