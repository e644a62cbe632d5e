#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quoril::Server {

// A device's proof that it holds its signing key when it opens the socket:
// base64url(R) "." T "." base64url(S), with R 8 random bytes, T whole seconds since 1970 and S an
// Ed25519 signature over R "." T.
struct ConnectNonce {
    Data random;
    std::int64_t time = 0;
    Data signature;
    Data signedMessage;  // R followed by "." and T as sent

    // Absent for any text not of that form (no sign, no leading zeros, R of exactly 8 bytes, S of 64).
    static std::optional<ConnectNonce> parse(std::string_view text);
    bool verify(const Data& signingPublicKey) const;
};

}  // namespace quoril::Server
