#include "Shared/SymmetricTracker.hpp"

namespace quoril::Shared {

namespace P = EncryptionPrimitives;

namespace {
P::SymmetricWorkingSet* allocate(std::int64_t maxMessageSize) {
    detail::checkCapacity(maxMessageSize);
    return P::symmetric_allocate(static_cast<std::uint64_t>(maxMessageSize));
}
}  // namespace

SymmetricTracker::SymmetricTracker(std::int64_t maxMessageSize) : Tracker(allocate(maxMessageSize)) {}

void SymmetricTracker::encrypt() {
    const int status = P::symmetric_encrypt(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::messageExceedsMaxSize
                                       : EncryptionErrorCase::couldNotEncryptMessage);
}

void SymmetricTracker::decrypt() {
    const int status = P::symmetric_decrypt(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::cipherExceedsMaxSize
                                       : EncryptionErrorCase::couldNotDecryptMessage);
}

}  // namespace quoril::Shared
