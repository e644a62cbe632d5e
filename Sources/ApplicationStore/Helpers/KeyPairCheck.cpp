#include "ApplicationStore/Helpers/KeyPairCheck.hpp"

#include <sodium.h>

#include <array>

namespace quoril::ApplicationStore {

bool isMatchingBoxKeyPair(const Data& publicKey, const Data& privateKey) {
    if (publicKey.size() != crypto_scalarmult_BYTES || privateKey.size() != crypto_scalarmult_SCALARBYTES) return false;
    std::array<unsigned char, crypto_scalarmult_BYTES> derived{};
    if (crypto_scalarmult_base(derived.data(), privateKey.data()) != 0) return false;
    return sodium_memcmp(derived.data(), publicKey.data(), derived.size()) == 0;
}

}  // namespace quoril::ApplicationStore
