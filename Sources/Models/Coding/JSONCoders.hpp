#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <span>

// The shared JSON forms of the records' own fields: dates as the precise 27-character UTC text, binary data
// as base64url, identifiers as their text. Documents are written with JSON::encode (keys sorted, compact,
// "/" escaped) and read with JSON::decode.
namespace quoril::Models {

JSON toJSON(Date date);
JSON toJSON(std::span<const std::uint8_t> data);
JSON toJSON(const Identifier& identifier);

// Each throws DecodingError(typeMismatch) for a value that is not a string.
// The precise form first, then an ISO 8601 date-time with fractional seconds and "Z" or an offset
// ("2024-03-05T08:08:09.123+01:00"); otherwise typeMismatch "<text> should conform to <pattern>".
Date decodeDate(const JSON& value, const CodingPath& codingPath = {});
// Base64url (also the standard alphabet, padded or not); otherwise typeMismatch "should be Base64 URL-encoded".
Data decodeData(const JSON& value, const CodingPath& codingPath = {});
// Throws Identifier::Error for a text that is not base64url.
Identifier decodeIdentifier(const JSON& value, const CodingPath& codingPath = {});

// The JSON value of a stored JSON text, for a record to read; text that is not JSON is
// DecodingError(dataCorrupted) "The given data was not valid JSON.", as for any record read from text.
JSON parseJSONText(std::string_view text);

}  // namespace quoril::Models
