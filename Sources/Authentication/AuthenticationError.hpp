#pragma once

#include "Platform/Error/Error.hpp"

#include <optional>
#include <string_view>

namespace quoril::Authentication {

enum class AuthenticationErrorCase : std::int64_t { invalidUserKeyPairs };

// The module's error. Nothing here raises it; it names the fault for the callers that find it.
class AuthenticationError : public CaseError<AuthenticationErrorCase> {
public:
    static constexpr const char* domain = "Authentication.AuthenticationError";

    explicit AuthenticationError(Case errorCase);

    // "invalid_user_key_pairs".
    std::string_view rawValue() const noexcept;
    // The case of exactly that text; none for any other.
    static std::optional<AuthenticationError> fromRawValue(std::string_view rawValue);

    friend bool operator==(const AuthenticationError& a, const AuthenticationError& b) noexcept {
        return a.errorCase() == b.errorCase();
    }
};

}  // namespace quoril::Authentication

template <>
struct std::hash<quoril::Authentication::AuthenticationError> {
    std::size_t operator()(const quoril::Authentication::AuthenticationError& error) const noexcept {
        return std::hash<std::int64_t>()(static_cast<std::int64_t>(error.errorCase()));
    }
};
