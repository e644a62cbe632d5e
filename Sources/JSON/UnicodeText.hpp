#pragma once

#include <cstddef>
#include <string_view>

// Unicode canonical equivalence of UTF-8 texts (a precomposed "é" equals "e" with a combining accent), for
// the equality and hashing of JSON strings. Text that is not valid UTF-8 is compared and hashed by its bytes.
namespace quoril::UnicodeText {

bool canonicallyEqual(std::string_view left, std::string_view right);
std::size_t canonicalHash(std::string_view text);

}  // namespace quoril::UnicodeText
