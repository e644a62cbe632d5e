#pragma once

#include <string_view>

namespace quoril::ApplicationStore {

// Whether a URL scheme names a web address: "https", or "http" too when plain http is allowed, in any letter
// case. Addresses that come from other people or from a server are checked with it before anything opens or
// fetches them.
bool isWebScheme(std::string_view scheme, bool allowsPlainHTTP);

}  // namespace quoril::ApplicationStore
