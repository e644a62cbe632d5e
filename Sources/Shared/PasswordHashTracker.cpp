#include "Shared/PasswordHashTracker.hpp"

namespace quoril::Shared {

namespace P = EncryptionPrimitives;

namespace {
P::PasswordHashWorkingSet* allocate(std::int64_t maxPasswordSize) {
    detail::checkCapacity(maxPasswordSize);
    return P::pwhash_allocate(static_cast<std::uint64_t>(maxPasswordSize));
}
}  // namespace

PasswordHashTracker::PasswordHashTracker(std::int64_t maxPasswordSize) : Tracker(allocate(maxPasswordSize)) {}

void PasswordHashTracker::expand() {
    const int status = P::pwhash_expand(allocatedSet());
    if (status == 0) return;
    throw EncryptionError(status == -2 ? EncryptionErrorCase::messageExceedsMaxSize
                                       : EncryptionErrorCase::couldNotExpandPassword);
}

}  // namespace quoril::Shared
