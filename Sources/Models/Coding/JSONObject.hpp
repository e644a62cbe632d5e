#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"

#include <concepts>

namespace quoril::Models {

// A record whose whole state is one JSON object: `json()` gives it, and a constructor from such a value
// makes the record again (throwing the record's own error when the value does not fit).
template <typename Record>
concept JSONObject = std::equality_comparable<Record> && requires(const Record& record, const JSON& json) {
    { record.json() } -> std::convertible_to<JSON>;
    Record(json);
};

// The record's JSON form; throws JSON::Error(invalidValue, "Expected JSON object") unless json() is a dictionary.
template <JSONObject Record>
JSON encodeJSONObject(const Record& record) {
    JSON json = record.json();
    if (!json.isObject()) throw JSON::Error(JSON::Error::Case::invalidValue, "Expected JSON object");
    return json;
}

// The record made from a JSON object; throws DecodingError(typeMismatch, "Expected JSON object") for any
// other value. The record's own errors pass through.
template <JSONObject Record>
Record decodeJSONObject(const JSON& json, const CodingPath& codingPath = {}) {
    if (!json.isObject()) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "Expected JSON object");
    return Record(json);
}

}  // namespace quoril::Models
