#include "Shared/PublicSignatureTracker.hpp"

namespace quoril::Shared {

namespace P = EncryptionPrimitives;

namespace {
P::PublicSignatureWorkingSet* allocate(std::int64_t maxMessageSize) {
    detail::checkCapacity(maxMessageSize);
    return P::public_signature_allocate(static_cast<std::uint64_t>(maxMessageSize));
}
}  // namespace

PublicSignatureTracker::PublicSignatureTracker(std::int64_t maxMessageSize) : Tracker(allocate(maxMessageSize)) {}

void PublicSignatureTracker::sign() {
    const int status = P::public_signature_sign(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::messageExceedsMaxSize
                                       : EncryptionErrorCase::couldNotSignMessage);
}

bool PublicSignatureTracker::verify() {
    const int status = P::public_signature_verify(allocatedSet());
    if (status == -2) throw EncryptionError(EncryptionErrorCase::messageExceedsMaxSize);
    return status == 0;
}

PublicSignatureKeyPairTracker::PublicSignatureKeyPairTracker() : Tracker(P::public_signature_keypair()) {}

}  // namespace quoril::Shared
