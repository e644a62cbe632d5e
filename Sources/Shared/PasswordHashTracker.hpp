#pragma once

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/Tracker.hpp"

namespace quoril::Shared {

// Owns one password-hash working set. Accessors give the slot, or null once released.
class PasswordHashTracker
    : public detail::Tracker<EncryptionPrimitives::PasswordHashWorkingSet, EncryptionPrimitives::pwhash_free> {
public:
    using WorkingSet = EncryptionPrimitives::PasswordHashWorkingSet;

    // Throws messageExceedsMaxSize for a capacity above 2,147,483,647, invalidPointerValue when out of memory.
    explicit PasswordHashTracker(std::int64_t maxPasswordSize);

    std::uint8_t* out() const noexcept { return slot(&WorkingSet::out); }
    std::uint8_t* password() const noexcept { return slot(&WorkingSet::password); }
    std::uint64_t* passwordSize() const noexcept { return slot(&WorkingSet::passwordSize); }
    std::uint8_t* salt() const noexcept { return slot(&WorkingSet::salt); }
    std::uint64_t* maxPasswordSize() const noexcept { return slot(&WorkingSet::maxPasswordSize); }

    void expand();
};

}  // namespace quoril::Shared
