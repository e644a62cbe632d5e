#include "Models/Coding/JSONReader.hpp"

#include "Models/Coding/JSONCoders.hpp"

namespace quoril::Models {

JSONReader::JSONReader(const JSON& json, CodingPath codingPath) : json_(json), codingPath_(std::move(codingPath)) {
    if (!json_.isObject())
        throw DecodingError(DecodingError::Case::typeMismatch, codingPath_, "Expected to decode Dictionary.");
}

const JSON& JSONReader::present(std::string_view key) const {
    const JSON* value = json_.find(key);
    if (!value)
        throw DecodingError(DecodingError::Case::keyNotFound, codingPath_,
                            "No value associated with key \"" + std::string(key) + "\".");
    return *value;
}

const JSON& JSONReader::value(std::string_view key) const {
    const JSON& value = present(key);
    if (value.isNull())
        throw DecodingError(DecodingError::Case::valueNotFound, pathTo(key), "Expected a value but found null.");
    return value;
}

CodingPath JSONReader::pathTo(std::string_view key) const {
    CodingPath path = codingPath_;
    path.emplace_back(key);
    return path;
}

bool JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<bool>) {
    auto boolean = value.boolValue();
    if (!boolean) throw DecodingError(DecodingError::Case::typeMismatch, path, "Expected to decode Bool.");
    return *boolean;
}

double JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<double>) {
    auto number = value.doubleValue();
    if (!number) throw DecodingError(DecodingError::Case::typeMismatch, path, "Expected to decode Double.");
    return *number;
}

std::string JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<std::string>) {
    const std::string* text = value.stringValue();
    if (!text) throw DecodingError(DecodingError::Case::typeMismatch, path, "Expected to decode String.");
    return *text;
}

Date JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<Date>) {
    return decodeDate(value, path);
}

Data JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<Data>) {
    return decodeData(value, path);
}

Identifier JSONReader::decodeValue(const JSON& value, const CodingPath& path, Tag<Identifier>) {
    return decodeIdentifier(value, path);
}

JSON JSONReader::decodeValue(const JSON& value, const CodingPath&, Tag<JSON>) {
    return value;
}

std::int64_t JSONReader::decodeInteger(const JSON& value, const CodingPath& path, std::int64_t min, std::int64_t max) {
    auto number = value.doubleValue();
    if (!number) throw DecodingError(DecodingError::Case::typeMismatch, path, "Expected to decode an integer.");
    // Range-checked as a double first: NaN, infinities and out-of-range numbers never reach the conversion.
    auto integer = value.integerValue();
    if (!integer || static_cast<double>(*integer) != *number || *integer < min || *integer > max)
        throw DecodingError(DecodingError::Case::dataCorrupted, path,
                            "Parsed JSON number <" + value.description() + "> does not fit.");
    return *integer;
}

}  // namespace quoril::Models
