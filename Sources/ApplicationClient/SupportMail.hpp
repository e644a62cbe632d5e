#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationClient {

// Every byte outside RFC 3986's unreserved set percent-encoded, so that no character of the text can end
// or add a field of the link it goes into ("&", "=", "+", "?", "#" included).
std::string percentEncodeUnreserved(std::string_view text);

// The compose links to try, in order: three mail applications' own schemes, then the standard mail link.
std::vector<std::string> supportMailLinks(std::string_view address, std::string_view subject);

}  // namespace quoril::ApplicationClient
