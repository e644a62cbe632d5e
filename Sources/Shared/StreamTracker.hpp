#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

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
};

}  // namespace quoril::Shared
