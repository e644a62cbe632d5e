#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

namespace quoril::Shared {

// Owns one signature working set. Accessors give the slot, or null once released.
class PublicSignatureTracker : public detail::Tracker<EncryptionPrimitives::PublicSignatureWorkingSet,
                                                      EncryptionPrimitives::public_signature_free> {
public:
    using WorkingSet = EncryptionPrimitives::PublicSignatureWorkingSet;

    // Throws messageExceedsMaxSize for a capacity above 2,147,483,647, invalidPointerValue when out of memory.
    explicit PublicSignatureTracker(std::int64_t maxMessageSize);

    std::uint8_t* publicKey() const noexcept { return slot(&WorkingSet::publicKey); }
    std::uint8_t* privateKey() const noexcept { return slot(&WorkingSet::privateKey); }
    std::uint8_t* message() const noexcept { return slot(&WorkingSet::message); }
    std::uint8_t* signature() const noexcept { return slot(&WorkingSet::signature); }
    std::uint64_t* maxMessageSize() const noexcept { return slot(&WorkingSet::maxMessageSize); }
    std::uint64_t* messageSize() const noexcept { return slot(&WorkingSet::messageSize); }

    void sign();
    // A rejected signature is no error: false.
    bool verify();
};

// Owns a freshly generated Ed25519 key pair (the private key in libsodium's 64-byte form).
class PublicSignatureKeyPairTracker : public detail::Tracker<EncryptionPrimitives::PublicSignatureKeyPair,
                                                             EncryptionPrimitives::public_signature_keypair_free> {
public:
    using WorkingSet = EncryptionPrimitives::PublicSignatureKeyPair;

    PublicSignatureKeyPairTracker();

    std::uint8_t* publicKey() const noexcept { return slot(&WorkingSet::publicKey); }
    std::uint8_t* privateKey() const noexcept { return slot(&WorkingSet::privateKey); }
};

}  // namespace quoril::Shared
