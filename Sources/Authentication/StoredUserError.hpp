#pragma once

#include "Platform/Error/Error.hpp"

namespace quoril::Authentication {

enum class StoredUserErrorCase : std::int64_t { storedAccountMissing };

// An update refused because the secure store no longer matches the user this process holds.
class StoredUserError : public CaseError<StoredUserErrorCase> {
public:
    static constexpr const char* domain = "Authentication.StoredUserError";
    explicit StoredUserError(Case errorCase);
};

}  // namespace quoril::Authentication
