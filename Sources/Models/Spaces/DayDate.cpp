#include "Models/Spaces/DayDate.hpp"

#include "Models/Coding/DecodingError.hpp"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

namespace quoril::Models {
namespace {

// A part that is wholly an optional "+" and ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> integerPart(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || part.front() < '0' || part.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

}  // namespace

DayDate::InitializationError::InitializationError(Case errorCase, std::string text, std::set<std::string> components)
    : Error("DayDate.InitializationError", static_cast<std::int64_t>(errorCase),
            errorCase == Case::invalidFormat ? "invalidFormat" : "missingDateComponents"),
      errorCase_(errorCase),
      text_(std::move(text)),
      components_(std::move(components)) {}

DayDate::InitializationError DayDate::InitializationError::invalidFormat(std::string text) {
    return InitializationError(Case::invalidFormat, std::move(text), {});
}

DayDate::InitializationError DayDate::InitializationError::missingDateComponents(std::set<std::string> components) {
    return InitializationError(Case::missingDateComponents, {}, std::move(components));
}

DayDate DayDate::fromString(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (true) {
        std::size_t hyphen = text.find('-', start);
        std::string_view part = text.substr(start, hyphen == std::string_view::npos ? hyphen : hyphen - start);
        if (auto number = integerPart(part)) {
            numbers.push_back(*number);
            // More than three numbers can never make a day; stop before a long text grows the list.
            if (numbers.size() > 3) break;
        }
        if (hyphen == std::string_view::npos) break;
        start = hyphen + 1;
    }
    if (numbers.size() != 3) throw InitializationError::invalidFormat(std::string(text));
    return DayDate{numbers[0], numbers[1], numbers[2]};
}

std::string DayDate::stringValue() const {
    char buffer[80];
    int length = std::snprintf(buffer, sizeof buffer, "%04" PRId64 "-%02" PRId64 "-%02" PRId64, year, month, day);
    return std::string(buffer, static_cast<std::size_t>(length));
}

DayDate DayDate::fromJSON(const JSON& value) {
    const std::string* text = value.stringValue();
    if (!text) throw DecodingError(DecodingError::Case::typeMismatch, {}, "Expected to decode String.");
    return fromString(*text);
}

}  // namespace quoril::Models
