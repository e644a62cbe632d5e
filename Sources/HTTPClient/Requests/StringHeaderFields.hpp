#pragma once

#include "Platform/Net/HTTPEngine.hpp"

#include <map>
#include <string>

namespace quoril::HTTPClient {

// A response's header fields as one text per name; fields that repeat a name are joined with ", ", as HTTP
// allows.
std::map<std::string, std::string> stringHeaderFields(const Net::HeaderFields& fields);

}  // namespace quoril::HTTPClient
