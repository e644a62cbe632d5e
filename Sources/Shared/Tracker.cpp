#include "Shared/Tracker.hpp"

#include "EncryptionPrimitives/Primitives.hpp"

namespace quoril::Shared::detail {

void checkCapacity(std::int64_t capacity) {
    if (capacity < 0 || static_cast<std::uint64_t>(capacity) > EncryptionPrimitives::maxCapacity) {
        throw EncryptionError(EncryptionErrorCase::messageExceedsMaxSize);
    }
}

}  // namespace quoril::Shared::detail
