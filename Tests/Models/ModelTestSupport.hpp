#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Platform/Foundation/Date.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace quoril::Models::Testing {

// The error a body throws, when it is of type E; fails the test otherwise.
template <typename E>
std::optional<E> thrownError(const std::function<void()>& body) {
    try {
        body();
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "threw another error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "threw nothing";
    return std::nullopt;
}

inline bool isIdentifierError(const std::optional<Identifier::Error>& error, const std::string& text) {
    return error && error->errorCase() == Identifier::Error::Case::invalidBase64URLEncodedString &&
           error->text() == text;
}

inline bool isDecodingError(const std::optional<DecodingError>& error, DecodingError::Case errorCase,
                            const std::string& description = {}) {
    return error && error->errorCase() == errorCase &&
           (description.empty() || error->debugDescription() == description);
}

inline Date dateAt(std::int64_t microseconds) {
    return Date(std::chrono::microseconds(microseconds));
}

inline JSON parse(std::string_view text) {
    return JSON::decode(text);
}

// A copy of an object with one member replaced (or removed, for an absent value).
inline JSON with(JSON object, std::string_view key, std::optional<JSON> value) {
    if (value)
        object.set(key, std::move(*value));
    else
        object.removeValue(key);
    return object;
}

}  // namespace quoril::Models::Testing
