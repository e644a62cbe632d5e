#pragma once

#include <cstdint>
#include <vector>

namespace quoril::Encryption {

// A box or signing key pair, public key first.
struct KeyPair {
    std::vector<std::uint8_t> publicKey;
    std::vector<std::uint8_t> privateKey;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

}  // namespace quoril::Encryption
