#include "Models/Coding/JSONCodingError.hpp"

#include "Models/Coding/SharedPreciseDateFormatter.hpp"

namespace quoril::Models {
namespace {

const std::string& requiredString(const JSON& json, std::string_view key) {
    const std::string* text = json.stringValue(key);
    if (!text) throw JSONCodingError(JSONCodingError::Case::missingValue, std::string(key));
    return *text;
}

}  // namespace

JSONCodingError::JSONCodingError(Case errorCase, std::string key)
    : Error("JSON.CodingError", static_cast<std::int64_t>(errorCase),
            errorCase == Case::invalidValue ? "invalidValue" : "missingValue"),
      errorCase_(errorCase),
      key_(std::move(key)) {}

template <>
std::int64_t requiredValue<std::int64_t>(const JSON& json, std::string_view key) {
    const JSON* value = json.find(key);
    if (!value || !value->doubleValue()) throw JSONCodingError(JSONCodingError::Case::missingValue, std::string(key));
    auto integer = value->integerValue();
    if (!integer) throw JSONCodingError(JSONCodingError::Case::invalidValue, std::string(key));
    return *integer;
}

template <>
std::string requiredValue<std::string>(const JSON& json, std::string_view key) {
    return requiredString(json, key);
}

template <>
Date requiredValue<Date>(const JSON& json, std::string_view key) {
    auto date = sharedPreciseDateFormatter().date(requiredString(json, key));
    if (!date) throw JSONCodingError(JSONCodingError::Case::invalidValue, std::string(key));
    return *date;
}

template <>
Identifier requiredValue<Identifier>(const JSON& json, std::string_view key) {
    try {
        return Identifier::fromBase64URLEncoded(requiredString(json, key));
    } catch (const Identifier::Error&) {
        throw JSONCodingError(JSONCodingError::Case::invalidValue, std::string(key));
    }
}

std::optional<std::string> optionalText(const JSON& json, std::string_view key) {
    const std::string* text = json.stringValue(key);
    if (!text) return std::nullopt;
    return *text;
}

std::optional<Date> optionalValue(const JSON& json, std::string_view key) {
    const std::string* text = json.stringValue(key);
    return text ? sharedPreciseDateFormatter().date(*text) : std::nullopt;
}

}  // namespace quoril::Models
