#include "Database/DatabaseLimit.hpp"

namespace quoril::Database {

DatabaseLimitError::DatabaseLimitError(std::int64_t limit)
    : CaseError("Database.DatabaseLimitError", DatabaseLimitErrorCase::negativeLimit, "negativeLimit"), limit_(limit) {}

std::int64_t checkedLimit(std::int64_t limit) {
    if (limit < 0) throw DatabaseLimitError(limit);
    return limit;
}

}  // namespace quoril::Database
