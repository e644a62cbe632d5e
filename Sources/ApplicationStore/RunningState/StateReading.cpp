#include "ApplicationStore/RunningState/StateReading.hpp"

#include "Models/Coding/DecodingError.hpp"

#include <cmath>
#include <limits>

namespace quoril::ApplicationStore::StateReading {

using Models::DecodingError;

const JSON::Dictionary& object(const JSON& value, std::string_view what) {
    const auto* dictionary = value.dictionaryValue();
    if (!dictionary)
        throw DecodingError(DecodingError::Case::typeMismatch, {}, std::string(what) + ": expected an object");
    return *dictionary;
}

namespace {

// An integral number within the range, held as an integer or as a double without fraction.
template <typename Integer>
std::optional<Integer> integral(const JSON& value) {
    if (value.isInteger()) {
        const auto integer = *value.integerValue();
        if (!std::in_range<Integer>(integer)) return std::nullopt;
        return static_cast<Integer>(integer);
    }
    const auto number = value.doubleValue();
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
    // Compared as doubles before any cast: 2^63 and beyond never reach the conversion.
    if (*number < static_cast<double>(std::numeric_limits<Integer>::min()) ||
        *number >= std::ldexp(1.0, std::numeric_limits<Integer>::digits))
        return std::nullopt;
    return static_cast<Integer>(*number);
}

}  // namespace

std::int64_t version(const JSON& object) {
    const JSON* value = object.find("version");
    if (!value || value->isNull()) throw DecodingError(DecodingError::Case::keyNotFound, {"version"}, "no \"version\"");
    if (auto version = integral<std::int64_t>(*value)) return *version;
    throw DecodingError(DecodingError::Case::typeMismatch, {"version"}, "\"version\" is not an integer");
}

std::optional<bool> boolean(const JSON& value) {
    return value.boolValue();
}

std::optional<std::uint32_t> unsigned32(const JSON& value) {
    return integral<std::uint32_t>(value);
}

std::optional<double> number(const JSON& value) {
    return value.doubleValue();
}

std::optional<Models::SmartDocument::Provider> provider(const JSON& value) {
    return Models::SmartDocument::Provider::fromJSON(value);
}

bool flag(const JSON& object, std::string_view current, std::string_view legacy, UnreadableMembers& unreadable) {
    return currentThenLegacy<bool>(object, current, legacy, boolean, unreadable).value_or(false);
}

}  // namespace quoril::ApplicationStore::StateReading
