#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quoril {

// Base64url (RFC 4648 section 5) without "=" padding: how binary values are written as text on the wire
// and in storage.
std::string base64URLEncodedString(std::span<const std::uint8_t> data);
// The same characters as ASCII bytes.
Data base64URLEncodedData(std::span<const std::uint8_t> data);

// The bytes a base64url text stands for, or nothing when it is not one. Also accepts the standard
// alphabet's "+" and "/" and missing or partial "=" padding; nothing else (no spaces, no line breaks).
std::optional<Data> base64URLDecoded(std::string_view text);
std::optional<Data> base64URLDecoded(std::span<const std::uint8_t> text);

}  // namespace quoril
