#include "Authentication/StoredUserError.hpp"

namespace quoril::Authentication {

StoredUserError::StoredUserError(Case errorCase) : CaseError(domain, errorCase, "storedAccountMissing") {}

}  // namespace quoril::Authentication
