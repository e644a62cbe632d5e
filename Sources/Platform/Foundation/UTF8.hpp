#pragma once

#include <string>
#include <string_view>

namespace quoril {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUTF8(std::string_view text) noexcept;

// The text with each ill-formed part (each maximal subpart, as Unicode recommends) replaced by U+FFFD, as
// file-name APIs show names that are not UTF-8; valid text comes back unchanged.
std::string repairedUTF8(std::string_view text);

}  // namespace quoril
