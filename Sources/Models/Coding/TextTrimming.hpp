#pragma once

#include <string_view>

namespace quoril::Models {

// The text without the white space and newline characters (Unicode White_Space: spaces, tab, line feed to
// carriage return, next line, line and paragraph separators) at either end; inner characters are kept.
// Bytes that are not UTF-8 count as text, never as white space.
std::string_view trimmingWhiteSpaceAndNewlines(std::string_view text);

}  // namespace quoril::Models
