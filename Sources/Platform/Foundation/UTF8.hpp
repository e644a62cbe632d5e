#pragma once

#include <string_view>

namespace quoril {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUTF8(std::string_view text) noexcept;

}  // namespace quoril
