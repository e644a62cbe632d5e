#pragma once

#include "SQLite/SQLiteValue.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quoril::SQLite {

// What the database, the application database and a running transaction all offer, so that record code
// runs unchanged alone or inside a caller's transaction (where a nested inTransaction is a savepoint).
// Synchronous calls must not be made from inside a block that runs on the same database: inside a block,
// all work goes through the handle the block receives.
class DatabaseProtocol {
public:
    virtual ~DatabaseProtocol() = default;

    // Runs the block in one transaction (a savepoint when nested): committed when it returns, rolled back
    // when it throws. Returns what the block returns.
    template <typename Block>
    std::invoke_result_t<Block&, DatabaseProtocol&> inTransaction(Block&& block);

    Rows read(const std::string& sql, const Arguments& arguments = {}) { return readRows(sql, arguments); }
    template <SQLiteTransformable T>
    std::vector<T> read(const std::string& sql, const Arguments& arguments = {});
    void write(const std::string& sql, const Arguments& arguments = {}) { writeStatement(sql, arguments); }
    // Runs the text as it stands (several statements allowed), prepared afresh and never cached.
    Rows execute(const std::string& sql) { return executeRaw(sql); }

protected:
    virtual void transaction(const std::function<void(DatabaseProtocol&)>& block) = 0;
    virtual Rows readRows(const std::string& sql, const Arguments& arguments) = 0;
    virtual void writeStatement(const std::string& sql, const Arguments& arguments) = 0;
    virtual Rows executeRaw(const std::string& sql) = 0;
};

// The records of each row in order; the first error of T::fromRow is thrown unchanged.
template <SQLiteTransformable T>
std::vector<T> transformed(const Rows& rows) {
    std::vector<T> records;
    records.reserve(rows.size());
    for (const auto& row : rows) records.push_back(T::fromRow(row));
    return records;
}

template <typename Block>
std::invoke_result_t<Block&, DatabaseProtocol&> DatabaseProtocol::inTransaction(Block&& block) {
    using Result = std::invoke_result_t<Block&, DatabaseProtocol&>;
    if constexpr (std::is_void_v<Result>) {
        transaction([&](DatabaseProtocol& database) { block(database); });
    } else {
        std::optional<Result> result;
        transaction([&](DatabaseProtocol& database) { result.emplace(block(database)); });
        return std::move(*result);
    }
}

template <SQLiteTransformable T>
std::vector<T> DatabaseProtocol::read(const std::string& sql, const Arguments& arguments) {
    return transformed<T>(readRows(sql, arguments));
}

}  // namespace quoril::SQLite
