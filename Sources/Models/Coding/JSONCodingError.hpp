#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// The failure of a checked lookup on a JSON dictionary, with the key that was looked up.
class JSONCodingError : public Error {
public:
    enum class Case {
        invalidValue,  // the value has the right kind but unacceptable content
        missingValue,  // the key is missing or holds a value of another kind
    };

    JSONCodingError(Case errorCase, std::string key);
    Case errorCase() const noexcept { return errorCase_; }
    const std::string& key() const noexcept { return key_; }

private:
    Case errorCase_;
    std::string key_;
};

// Checked lookups for readers of records whose whole state is one JSON object. A value that is not a
// dictionary behaves as if the key were missing. Defined for std::int64_t (the number truncated toward
// zero; a number without an integer form is invalidValue), std::string, Date (the precise form only) and
// Identifier (any base64url text, unchanged).
template <typename T>
T requiredValue(const JSON& json, std::string_view key);
template <>
std::int64_t requiredValue<std::int64_t>(const JSON& json, std::string_view key);
template <>
std::string requiredValue<std::string>(const JSON& json, std::string_view key);
template <>
Date requiredValue<Date>(const JSON& json, std::string_view key);
template <>
Identifier requiredValue<Identifier>(const JSON& json, std::string_view key);

// A date in the precise form under the key, or absent (never an error).
std::optional<Date> optionalValue(const JSON& json, std::string_view key);
// The text under the key, or absent when it is missing or not a string (never an error).
std::optional<std::string> optionalText(const JSON& json, std::string_view key);

}  // namespace quoril::Models
