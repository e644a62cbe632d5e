#pragma once

#include "ApplicationStore/RunningState/MacAppState.hpp"
#include "JSON/JSON.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The readers the running-state formats share: each field's current key first, then its earlier key.
namespace quoril::ApplicationStore::StateReading {

// The object itself; throws DecodingError(typeMismatch) for any other kind.
const JSON::Dictionary& object(const JSON& value, std::string_view what);
// "version" as an integer (a number with a fraction, a text or nothing throws DecodingError).
std::int64_t version(const JSON& object);

// The value under the key when it can be read: absent for a missing key, null, or a value the decoder
// rejects (by returning nothing or throwing).
template <typename T>
std::optional<T> readOptional(const JSON& object, std::string_view key,
                              const std::function<std::optional<T>(const JSON&)>& decode) {
    const JSON* value = object.find(key);
    if (!value || value->isNull()) return std::nullopt;
    try {
        return decode(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The current key's value, else the earlier key's; when neither reads but one held something other than
// null, the current key is listed as unreadable.
template <typename T>
std::optional<T> currentThenLegacy(const JSON& object, std::string_view current, std::string_view legacy,
                                   const std::function<std::optional<T>(const JSON&)>& decode,
                                   UnreadableMembers& unreadable) {
    if (auto value = readOptional<T>(object, current, decode)) return value;
    if (!legacy.empty()) {
        if (auto value = readOptional<T>(object, legacy, decode)) return value;
    }
    const auto heldSomething = [&](std::string_view key) {
        const JSON* value = key.empty() ? nullptr : object.find(key);
        return value && !value->isNull();
    };
    if (heldSomething(current) || heldSomething(legacy)) unreadable.emplace_back(current);
    return std::nullopt;
}

// Field decoders; each gives nothing for a value of another kind or out of range.
std::optional<bool> boolean(const JSON& value);
std::optional<std::uint32_t> unsigned32(const JSON& value);
std::optional<double> number(const JSON& value);
std::optional<Models::SmartDocument::Provider> provider(const JSON& value);

// The boolean under the current key, else the earlier key, else false (listed as unreadable when either key
// held something that is not a boolean).
bool flag(const JSON& object, std::string_view current, std::string_view legacy, UnreadableMembers& unreadable);

}  // namespace quoril::ApplicationStore::StateReading
