#pragma once

#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Platform/Foundation/Date.hpp"

#include <string>
#include <string_view>
#include <vector>

// Reading helpers shared by the smart document's coded forms.
namespace quoril::Models::SmartDocumentCoding {

// A dataCorrupted error at the object's "type" key.
[[noreturn]] void failAtType(const JSONReader& reader, std::string description);

// Reads "type" and fails unless it equals `expected`: "Incorrect type: <value>, expected <label>". The
// label is separate because one stored form's error text spells its type differently.
void expectType(const JSONReader& reader, std::string_view expected, std::string_view label);
inline void expectType(const JSONReader& reader, std::string_view expected) {
    expectType(reader, expected, expected);
}

// A raw-text enumeration's value that names no case: the coder's own text for it.
[[noreturn]] void failUnknownKind(const JSONReader& reader, std::string_view typeName, const std::string& value);

// A required member that must be a JSON object, as a dictionary.
JSON::Dictionary decodeDictionary(const JSONReader& reader, std::string_view key);

// The records' coded forms, in order.
template <typename Record>
JSON arrayOf(const std::vector<Record>& records) {
    JSON::Array elements;
    elements.reserve(records.size());
    for (const Record& record : records) elements.push_back(record.toJSON());
    return JSON::array(std::move(elements));
}

std::size_t hashDictionary(const JSON::Dictionary& dictionary) noexcept;

// How a coder writes dates: the shared coders' precise text, or a plain coder's number of seconds since
// 2001-01-01T00:00:00Z (the form in which another Mac streams a turn).
enum class DateForm { precise, secondsSinceReferenceDate };
JSON dateJSON(Date date, DateForm form);
// A required date; a number of seconds beyond the dates Date holds reads as distantPast or distantFuture, and
// one that is NaN is dataCorrupted.
Date readDate(const JSONReader& reader, std::string_view key, DateForm form);

}  // namespace quoril::Models::SmartDocumentCoding
