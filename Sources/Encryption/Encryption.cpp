#include "Encryption/Encryption.hpp"

#include "EncryptionPrimitives/Primitives.hpp"
#include "Shared/EncryptionError.hpp"

#include <sys/random.h>

#include <cerrno>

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
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EncryptionError(EncryptionErrorCase::couldNotGenerateRandomBytes);
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace quoril::Encryption
