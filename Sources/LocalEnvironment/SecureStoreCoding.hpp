#pragma once

#include "Platform/Foundation/Data.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The byte forms of the secure store's values.
namespace quoril::LocalEnvironment {

// The bytes as text when they are valid UTF-8; nothing otherwise.
std::optional<std::string> utf8Text(const Data& bytes);

// A JSON array of texts, in the set's order. Reading throws Models::DecodingError (or JSON::Error for text
// that is not JSON) for anything else.
Data encodeTextArray(const std::set<std::string>& members);
std::vector<std::string> decodeTextArray(const Data& bytes);

}  // namespace quoril::LocalEnvironment
