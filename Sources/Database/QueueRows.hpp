#pragma once

#include "Database/Database.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Tables/DatabaseTable.hpp"

#include <exception>

namespace quoril::Database {

// The records of a work queue's rows: a row that does not decode is logged under the event (its id public,
// the error private) and skipped, so one bad row never stops the rest of the queue. A process without its
// storage key fails whole: that is no fault of a row.
template <typename Table>
auto queueRecords(const Rows& rows, const char* event) {
    std::vector<decltype(Table::fromRow(rows.front()))> result;
    result.reserve(rows.size());
    for (const auto& row : rows) {
        try {
            result.push_back(Table::fromRow(row));
        } catch (const KeyMaterial::Error& error) {
            if (error.errorCase() == KeyMaterial::ErrorCase::storageKeyNotLoaded) throw;
            auto id = SQLite::optionalValue<std::string>(row, "id").value_or("");
            databaseLog().error(event, {logPublic("id", id), logPrivate("error", std::string(error.what()))});
        } catch (const std::exception& error) {
            auto id = SQLite::optionalValue<std::string>(row, "id").value_or("");
            databaseLog().error(event, {logPublic("id", id), logPrivate("error", std::string(error.what()))});
        }
    }
    return result;
}

}  // namespace quoril::Database
