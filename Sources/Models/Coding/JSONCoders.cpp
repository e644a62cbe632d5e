#include "Models/Coding/JSONCoders.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "Platform/Foundation/ISO8601DateFormatter.hpp"

#include <chrono>
#include <optional>

namespace quoril::Models {
namespace {

const std::string& requireString(const JSON& value, const CodingPath& codingPath) {
    const std::string* text = value.stringValue();
    if (!text) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "Expected to decode String.");
    return *text;
}

// The platform's internet date-time with fractional seconds: "Z" or an offset with a colon.
std::optional<Date> internetDate(std::string_view text) {
    static const ISO8601DateFormatter formatter(ISO8601DateFormatter::withInternetDateTime |
                                                ISO8601DateFormatter::withFractionalSeconds);
    return formatter.date(text);
}

}  // namespace

JSON toJSON(Date date) {
    return JSON(sharedPreciseDateFormatter().string(date));
}

JSON toJSON(std::span<const std::uint8_t> data) {
    return JSON(base64URLEncodedString(data));
}

JSON toJSON(const Identifier& identifier) {
    return JSON(identifier.base64URLEncodedString());
}

Date decodeDate(const JSON& value, const CodingPath& codingPath) {
    const std::string& text = requireString(value, codingPath);
    if (auto date = sharedPreciseDateFormatter().date(text)) return *date;
    if (auto date = internetDate(text)) return *date;
    throw DecodingError(DecodingError::Case::typeMismatch, codingPath,
                        text + " should conform to " + std::string(PreciseISO8601DateFormatter::pattern));
}

Data decodeData(const JSON& value, const CodingPath& codingPath) {
    auto data = base64URLDecoded(requireString(value, codingPath));
    if (!data) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "should be Base64 URL-encoded");
    return std::move(*data);
}

Identifier decodeIdentifier(const JSON& value, const CodingPath& codingPath) {
    return Identifier::fromBase64URLEncoded(requireString(value, codingPath));
}

JSON parseJSONText(std::string_view text) {
    try {
        return JSON::decode(text);
    } catch (const JSON::Error&) {
        throw DecodingError(DecodingError::Case::dataCorrupted, {}, "The given data was not valid JSON.");
    }
}

}  // namespace quoril::Models
