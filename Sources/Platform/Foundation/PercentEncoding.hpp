#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// Characters that a URL path may hold unescaped, beside letters, digits and "-._~".
inline constexpr std::string_view urlPathAllowed = "!$&'()*+,/:=@";
// Characters that one query name or value may hold unescaped ("&", "=" and "+" are escaped, so that a
// reader that takes "+" for a space still reads the text back).
inline constexpr std::string_view urlQueryItemAllowed = "!$'()*,/:;?@";
// Characters that a fragment may hold unescaped.
inline constexpr std::string_view urlFragmentAllowed = "!$&'()*+,/:;=?@";

// The text with every byte other than letters, digits, "-._~" and the allowed punctuation written as
// "%" and two upper-case hex digits.
std::string percentEncoded(std::string_view text, std::string_view allowed);
// The bytes the escapes stand for; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text);
// The decoded text when it is UTF-8; otherwise nothing.
std::optional<std::string> percentDecodedUTF8(std::string_view text);

}  // namespace quoril
