#include "Encryption/Encryption.hpp"

#include "Platform/Foundation/SecureRandom.hpp"
#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/EncryptionError.hpp"

namespace quoril::Encryption {

using Shared::EncryptionError;
using Shared::EncryptionErrorCase;

void initialize() {
    // A function-local static is the once-token: concurrent first callers wait for the one run, and a
    // failure is never retried.
    static const bool initialized = EncryptionPrimitives::encryption_init() == 0;
    if (!initialized) throw EncryptionError(EncryptionErrorCase::couldNotInitializeLibsodium);
}

LibraryVersion version() {
    return {EncryptionPrimitives::version_major(), EncryptionPrimitives::version_minor(),
            EncryptionPrimitives::version_patch()};
}

Data randomBytes(std::int64_t length) {
    if (length < 0) throw EncryptionError(EncryptionErrorCase::invalidArguments);
    Data bytes(static_cast<std::size_t>(length));
    if (!readSecureRandomBytes(bytes)) throw EncryptionError(EncryptionErrorCase::couldNotGenerateRandomBytes);
    return bytes;
}

}  // namespace quoril::Encryption
