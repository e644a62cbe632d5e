#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quoril::HTTPClient {

// The nonce text of the device-signed header "X-Velmora-Nonce": base64url(8 random bytes) "." whole seconds since
// 1970 "." base64url(Ed25519 signature over the random bytes, "." and the seconds). Throws the signature's error for
// a bad key, and an "NSOSStatusErrorDomain" error when the random source fails.
std::string makeConnectNonce(std::span<const std::uint8_t> privateSigningKey,
                             std::optional<std::int64_t> secondsSince1970 = std::nullopt);

// What a request sends in place of a nonce that could not be made.
inline constexpr const char* failedConnectNonce = "****";

}  // namespace quoril::HTTPClient
