#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

namespace quoril::Shared {

// Owns one secret-box working set. Accessors give the slot, or null once released.
class SymmetricTracker
    : public detail::Tracker<EncryptionPrimitives::SymmetricWorkingSet, EncryptionPrimitives::symmetric_free> {
public:
    using WorkingSet = EncryptionPrimitives::SymmetricWorkingSet;

    // Throws messageExceedsMaxSize for a capacity above 2,147,483,647, invalidPointerValue when out of memory.
    explicit SymmetricTracker(std::int64_t maxMessageSize);

    std::uint8_t* key() const noexcept { return slot(&WorkingSet::key); }
    std::uint8_t* nonce() const noexcept { return slot(&WorkingSet::nonce); }
    std::uint8_t* message() const noexcept { return slot(&WorkingSet::message); }
    std::uint8_t* cipher() const noexcept { return slot(&WorkingSet::cipher); }
    std::uint64_t* maxMessageSize() const noexcept { return slot(&WorkingSet::maxMessageSize); }
    std::uint64_t* maxCipherSize() const noexcept { return slot(&WorkingSet::maxCipherSize); }
    std::uint64_t* messageSize() const noexcept { return slot(&WorkingSet::messageSize); }
    std::uint64_t* cipherSize() const noexcept { return slot(&WorkingSet::cipherSize); }

    void encrypt();
    void decrypt();
};

}  // namespace quoril::Shared
