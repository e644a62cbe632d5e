#pragma once

#include "Database/Database.hpp"
#include "Database/QueueRows.hpp"
#include "Database/RowHelpers.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/TryMap.hpp"

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

// The building blocks every query publisher of the module shares: the database's change-driven rows, decoded
// with a table's row reading, reduced to their first record, or read as identifiers.
namespace quoril::Database::QueryPublishers {

// The rows of the query now and after every change the database reports.
inline AnyPublisher<Rows> rows(const std::shared_ptr<Database>& database, const std::string& sql,
                               const Arguments& arguments = {}) {
    return database->publisher(sql, arguments);
}

// Every row read with Decoder::fromRow; the first error is thrown unchanged.
template <typename Decoder>
auto decoded(const Rows& result) {
    std::vector<std::decay_t<decltype(Decoder::fromRow(result.front()))>> records;
    records.reserve(result.size());
    for (const auto& row : result) records.push_back(Decoder::fromRow(row));
    return records;
}

// Every row decoded with the decoder's (a table's) row reading; the first row that does not decode fails the
// publisher (and is logged with the statement).
template <typename Decoder>
auto records(const std::shared_ptr<Database>& database, const std::string& sql, const Arguments& arguments = {}) {
    auto lists = database->sharedPublisher(sql, arguments) |
                 tryMap([](const std::shared_ptr<const Rows>& result) { return decoded<Decoder>(*result); });
    return SQLite::SQLiteDatabase::loggingFailures(std::move(lists), sql, SQLite::publisherTypeName(typeid(Decoder)));
}

// Every row that decodes; the others are logged under the event and left out, so the publisher lives on.
template <typename Table>
auto decodableRecords(const std::shared_ptr<Database>& database, const std::string& sql, const char* event,
                      const Arguments& arguments = {}) {
    return database->sharedPublisher(sql, arguments) |
           map([event](const std::shared_ptr<const Rows>& result) { return queueRecords<Table>(*result, event); });
}

// The first element of each list, or none.
template <typename Element>
AnyPublisher<std::optional<Element>> first(AnyPublisher<std::vector<Element>> lists) {
    return std::move(lists) | map([](std::vector<Element> list) {
               return list.empty() ? std::nullopt : std::optional<Element>(std::move(list.front()));
           });
}

// Only the present values.
template <typename Element, typename Failure>
AnyPublisher<Element, Failure> present(AnyPublisher<std::optional<Element>, Failure> values) {
    return std::move(values) | compactMap([](std::optional<Element> value) { return value; });
}

// Strict identifiers of the column: a row without a text or with text that is not base64url fails.
inline AnyPublisher<std::vector<Identifier>> strictIDs(AnyPublisher<Rows> result, std::string columnName) {
    return tryMapIDs(std::move(result), std::move(columnName));
}

// Lenient identifiers of the column: every row that holds base64url text, the others skipped; an empty list
// is sent like any other.
inline AnyPublisher<std::vector<Identifier>> lenientIDs(AnyPublisher<Rows> result, std::string columnName) {
    return std::move(result) |
           map([columnName = std::move(columnName)](const Rows& set) { return compactMapIDs(set, columnName); });
}

}  // namespace quoril::Database::QueryPublishers
