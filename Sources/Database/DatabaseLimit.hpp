#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>

namespace quoril::Database {

enum class DatabaseLimitErrorCase { negativeLimit };

// A limit or count below zero: SQLite would read "LIMIT -1" as no limit at all.
class DatabaseLimitError : public CaseError<DatabaseLimitErrorCase> {
public:
    explicit DatabaseLimitError(std::int64_t limit);
    std::int64_t limit() const noexcept { return limit_; }

private:
    std::int64_t limit_;
};

// The limit as given; throws DatabaseLimitError when it is negative.
std::int64_t checkedLimit(std::int64_t limit);

}  // namespace quoril::Database
