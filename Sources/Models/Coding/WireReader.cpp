#include "Models/Coding/WireReader.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"

namespace quoril::Models {

void WireReader::remoteCodingFailure(std::string_view type) {
    throw RemoteCodingError::invalidJSONObjectForType(type);
}

void WireReader::outgoingActivityFailure(std::string_view type) {
    throw OutgoingActivityError::invalidJSONObjectForType(type);
}

WireReader::WireReader(const JSON& object, std::string_view type, Failure failure)
    : object_(object), type_(type), failure_(failure) {
    if (!object_.isObject()) fail();
}

void WireReader::fail() const {
    failure_(type_);
    throw RemoteCodingError::invalidJSONObjectForType(type_);  // a failure callback must not return
}

const std::string& WireReader::text(std::string_view key) const {
    const std::string* text = object_.stringValue(key);
    if (!text) fail();
    return *text;
}

std::int64_t WireReader::int64(std::string_view key) const {
    auto number = object_.intValue(key);
    if (!number) fail();
    return *number;
}

Data WireReader::bytes(std::string_view key) const {
    auto data = base64URLDecoded(text(key));
    if (!data) fail();
    return std::move(*data);
}

Date WireReader::date(std::string_view key) const {
    auto date = sharedPreciseDateFormatter().date(text(key));
    if (!date) fail();
    return *date;
}

const JSON& WireReader::object(std::string_view key) const {
    const JSON* value = object_.find(key);
    if (!value || !value->isObject()) fail();
    return *value;
}

const JSON::Array& WireReader::objects(std::string_view key) const {
    const JSON::Array* elements = object_.arrayValue(key);
    if (!elements) fail();
    for (const JSON& element : *elements)
        if (!element.isObject()) fail();
    return *elements;
}

std::optional<std::string> WireReader::optionalText(std::string_view key) const {
    const std::string* text = object_.stringValue(key);
    if (!text) return std::nullopt;
    return *text;
}

std::optional<Data> WireReader::optionalBytes(std::string_view key) const {
    const std::string* text = object_.stringValue(key);
    if (!text) return std::nullopt;
    return base64URLDecoded(*text);
}

std::optional<Date> WireReader::optionalDate(std::string_view key) const {
    const std::string* text = object_.stringValue(key);
    if (!text) return std::nullopt;
    return sharedPreciseDateFormatter().date(*text);
}

std::optional<Identifier> WireReader::optionalIdentifier(std::string_view key) const {
    const std::string* text = object_.stringValue(key);
    if (!text) return std::nullopt;
    return Identifier::fromBase64URLEncoded(*text);
}

}  // namespace quoril::Models
