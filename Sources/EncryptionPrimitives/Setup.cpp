#include "EncryptionPrimitives/Primitives.hpp"

#include <sodium.h>

namespace quoril::EncryptionPrimitives {

int encryption_init() {
    // sodium_init returns 1 when it already ran: that is success too.
    return sodium_init() < 0 ? 1 : 0;
}

int version_major() {
    return 3;
}

int version_minor() {
    return 0;
}

int version_patch() {
    return 0;
}

}  // namespace quoril::EncryptionPrimitives
