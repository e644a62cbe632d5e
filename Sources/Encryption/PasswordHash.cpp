#include "Encryption/PasswordHash.hpp"

#include "Encryption/DiscreteOperation.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/WorkingSetCopies.hpp"
#include "Shared/PasswordHashTracker.hpp"

namespace quoril::Encryption::PasswordHash {

using Shared::EncryptionErrorCase;

Data makeSalt() {
    return randomBytes(saltSize);
}

Data expand(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
    detail::requireNonEmpty({password, salt});
    initialize();
    detail::requireSize(salt, saltSize, EncryptionErrorCase::invalidArguments);

    Shared::PasswordHashTracker tracker(static_cast<std::int64_t>(password.size()));
    detail::copyIn(tracker.password(), password);
    *tracker.passwordSize() = password.size();
    detail::copyIn(tracker.salt(), salt);
    tracker.expand();
    return detail::copyOut(tracker.out(), outSize);
}

Task<Data> makeSaltAsync() {
    return detail::onDiscreteQueue([] { return makeSalt(); });
}

Task<Data> expandAsync(Data password, Data salt) {
    return detail::onDiscreteQueue(
        [password = std::move(password), salt = std::move(salt)] { return expand(password, salt); });
}

}  // namespace quoril::Encryption::PasswordHash
