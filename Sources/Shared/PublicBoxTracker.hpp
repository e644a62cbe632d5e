#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

namespace quoril::Shared {

// Owns one sealed-box working set. Accessors give the slot, or null once released.
class PublicBoxTracker
    : public detail::Tracker<EncryptionPrimitives::PublicBoxWorkingSet, EncryptionPrimitives::public_box_free> {
public:
    using WorkingSet = EncryptionPrimitives::PublicBoxWorkingSet;

    // Throws messageExceedsMaxSize for a capacity above 2,147,483,647, invalidPointerValue when out of memory.
    explicit PublicBoxTracker(std::int64_t maxMessageSize);

    std::uint8_t* publicKey() const noexcept { return slot(&WorkingSet::publicKey); }
    std::uint8_t* privateKey() const noexcept { return slot(&WorkingSet::privateKey); }
    std::uint8_t* message() const noexcept { return slot(&WorkingSet::message); }
    std::uint8_t* cipher() const noexcept { return slot(&WorkingSet::cipher); }
    std::uint64_t* maxMessageSize() const noexcept { return slot(&WorkingSet::maxMessageSize); }
    std::uint64_t* maxCipherSize() const noexcept { return slot(&WorkingSet::maxCipherSize); }
    std::uint64_t* messageSize() const noexcept { return slot(&WorkingSet::messageSize); }
    std::uint64_t* cipherSize() const noexcept { return slot(&WorkingSet::cipherSize); }

    void seal();
    void open();
};

// Owns a freshly generated X25519 key pair.
class PublicBoxKeyPairTracker
    : public detail::Tracker<EncryptionPrimitives::PublicBoxKeyPair, EncryptionPrimitives::public_box_keypair_free> {
public:
    using WorkingSet = EncryptionPrimitives::PublicBoxKeyPair;

    PublicBoxKeyPairTracker();

    std::uint8_t* publicKey() const noexcept { return slot(&WorkingSet::publicKey); }
    std::uint8_t* privateKey() const noexcept { return slot(&WorkingSet::privateKey); }
};

}  // namespace quoril::Shared
