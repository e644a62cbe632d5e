#include "Models/SmartDocumentCoding.hpp"

#include "Models/Hashing.hpp"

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
    JSON value = reader.decode<JSON>(key);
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

}  // namespace quoril::Models::SmartDocumentCoding
