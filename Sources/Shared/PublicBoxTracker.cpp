#include "Shared/PublicBoxTracker.hpp"

namespace quoril::Shared {

namespace P = EncryptionPrimitives;

namespace {
P::PublicBoxWorkingSet* allocate(std::int64_t maxMessageSize) {
    detail::checkCapacity(maxMessageSize);
    return P::public_box_allocate(static_cast<std::uint64_t>(maxMessageSize));
}
}  // namespace

PublicBoxTracker::PublicBoxTracker(std::int64_t maxMessageSize) : Tracker(allocate(maxMessageSize)) {}

void PublicBoxTracker::seal() {
    const int status = P::public_box_seal(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::messageExceedsMaxSize
                                       : EncryptionErrorCase::couldNotSealMessage);
}

void PublicBoxTracker::open() {
    const int status = P::public_box_open(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::cipherExceedsMaxSize
                                       : EncryptionErrorCase::couldNotDecryptMessage);
}

PublicBoxKeyPairTracker::PublicBoxKeyPairTracker() : Tracker(P::public_box_keypair()) {}

}  // namespace quoril::Shared
