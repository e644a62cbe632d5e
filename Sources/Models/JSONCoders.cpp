#include "Models/JSONCoders.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/SharedPreciseDateFormatter.hpp"

#include <chrono>
#include <optional>

namespace quoril::Models {
namespace {

const std::string& requireString(const JSON& value, const CodingPath& codingPath) {
    const std::string* text = value.stringValue();
    if (!text) throw DecodingError(DecodingError::Case::typeMismatch, codingPath, "Expected to decode String.");
    return *text;
}

bool readDigits(std::string_view text, std::size_t position, std::size_t count, int& value) {
    if (position + count > text.size()) return false;
    value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// An internet date-time with fractional seconds (RFC 3339): yyyy-MM-ddTHH:mm:ss.fraction and "Z" or
// +HH:MM / -HH:MM. Fields are range-checked; fraction digits past the ninth are dropped.
std::optional<Date> internetDate(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || text.size() < 21 || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second) ||
        text[19] != '.')
        return std::nullopt;
    std::size_t position = 20;
    std::int64_t nanoseconds = 0;
    int fractionDigits = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position, ++fractionDigits)
        if (fractionDigits < 9) nanoseconds = nanoseconds * 10 + (text[position] - '0');
    if (fractionDigits == 0) return std::nullopt;
    for (int i = fractionDigits; i < 9; ++i) nanoseconds *= 10;

    int offsetMinutes = 0;
    std::string_view zone = text.substr(position);
    if (zone != "Z") {
        int offsetHours, offsetMinute;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !readDigits(zone, 1, 2, offsetHours) ||
            zone[3] != ':' || !readDigits(zone, 4, 2, offsetMinute) || offsetHours > 23 || offsetMinute > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinute);
    }

    using namespace std::chrono;
    year_month_day civil{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                         std::chrono::day(static_cast<unsigned>(day))};
    if (!civil.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    auto seconds = sys_days(civil).time_since_epoch() + hours(hour) + minutes(minute - offsetMinutes) +
                   std::chrono::seconds(second);
    std::int64_t total;
    if (__builtin_mul_overflow(std::int64_t(seconds.count()), std::int64_t(1'000'000'000), &total) ||
        __builtin_add_overflow(total, nanoseconds, &total))
        return std::nullopt;
    return Date(std::chrono::nanoseconds(total));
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

}  // namespace quoril::Models
