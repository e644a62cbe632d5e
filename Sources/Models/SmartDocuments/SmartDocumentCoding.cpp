#include "Models/SmartDocuments/SmartDocumentCoding.hpp"

#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONCoders.hpp"

namespace quoril::Models::SmartDocumentCoding {

namespace {

CodingPath typePath(const JSONReader& reader) {
    CodingPath path = reader.codingPath();
    path.push_back("type");
    return path;
}

}  // namespace

void failAtType(const JSONReader& reader, std::string description) {
    throw DecodingError(DecodingError::Case::dataCorrupted, typePath(reader), std::move(description));
}

void expectType(const JSONReader& reader, std::string_view expected, std::string_view label) {
    std::string type = reader.decode<std::string>("type");
    if (type != expected) failAtType(reader, "Incorrect type: " + type + ", expected " + std::string(label));
}

void failUnknownKind(const JSONReader& reader, std::string_view typeName, const std::string& value) {
    failAtType(reader, "Cannot initialize " + std::string(typeName) + " from invalid String value " + value);
}

JSON::Dictionary decodeDictionary(const JSONReader& reader, std::string_view key) {
    const JSON& value = reader.value(key);
    const JSON::Dictionary* dictionary = value.dictionaryValue();
    if (!dictionary) {
        CodingPath path = reader.codingPath();
        path.emplace_back(key);
        throw DecodingError(DecodingError::Case::typeMismatch, std::move(path), "Expected to decode Dictionary.");
    }
    return *dictionary;
}

std::size_t hashDictionary(const JSON::Dictionary& dictionary) noexcept {
    std::size_t seed = dictionary.size();
    for (const auto& [key, value] : dictionary) {
        hashCombine(seed, hashOf(key));
        hashCombine(seed, hashOf(value));
    }
    return seed;
}

JSON dateJSON(Date date, DateForm form) {
    if (form == DateForm::precise) return toJSON(date);
    return JSON(timeIntervalSinceReferenceDate(date));
}

Date readDate(const JSONReader& reader, std::string_view key, DateForm form) {
    if (form == DateForm::precise) return reader.decode<Date>(key);
    const double seconds = reader.decode<double>(key);
    if (auto date = dateWithTimeIntervalSinceReferenceDate(seconds)) return *date;
    CodingPath path = reader.codingPath();
    path.emplace_back(key);
    throw DecodingError(DecodingError::Case::dataCorrupted, std::move(path), "Date is out of range.");
}

}  // namespace quoril::Models::SmartDocumentCoding
