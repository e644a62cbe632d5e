#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>

namespace quoril::Encryption {

// A box or signing key pair, public key first.
struct KeyPair {
    Data publicKey;
    Data privateKey;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

}  // namespace quoril::Encryption
