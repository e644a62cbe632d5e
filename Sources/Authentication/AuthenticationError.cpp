#include "Authentication/AuthenticationError.hpp"

namespace quoril::Authentication {

AuthenticationError::AuthenticationError(Case errorCase) : CaseError(domain, errorCase, "invalidUserKeyPairs") {}

std::string_view AuthenticationError::rawValue() const noexcept {
    return "invalid_user_key_pairs";
}

std::optional<AuthenticationError> AuthenticationError::fromRawValue(std::string_view rawValue) {
    if (rawValue != "invalid_user_key_pairs") return std::nullopt;
    return AuthenticationError(Case::invalidUserKeyPairs);
}

}  // namespace quoril::Authentication
