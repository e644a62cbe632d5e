#pragma once

#include "Identifier/Identifier.hpp"
#include "Platform/Foundation/ComparisonResult.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "SQLite/SQLiteValue.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <string>
#include <string_view>
#include <vector>

// Column readers of the record model's types: value<Identifier>, optionalValue<Identifier>,
// optionalValue<UTType>, value<std::vector<Data>> and optionalValue<std::vector<Data>> on a row.
namespace quoril::SQLite {

// An identifier is stored as its base64url text.
inline SQLiteValue sqliteValue(const Identifier& identifier) {
    return SQLiteValue::text(identifier.base64URLEncodedString());
}

template <>
struct ColumnReader<Identifier> {
    // The text of the column, refused with SQLITE_MISMATCH; text that is not base64url throws
    // Identifier::Error(invalidBase64URLEncodedString) with the text.
    static Identifier strict(const SQLiteValue& column);
    static std::optional<Identifier> read(const SQLiteValue& column);
};

template <>
struct ColumnReader<UTTypeExtensions::UTType> {
    // None for a column that is not text, or empty text.
    static std::optional<UTTypeExtensions::UTType> read(const SQLiteValue& column);
};

// A list of byte strings stored as a JSON array of base64url texts.
template <>
struct ColumnReader<std::vector<Data>> {
    // Text that is not JSON throws the JSON reader's error; JSON that is not an array of base64url texts
    // throws SQLITE_MISMATCH.
    static std::vector<Data> strict(const SQLiteValue& column);
    static std::optional<std::vector<Data>> read(const SQLiteValue& column);
};

}  // namespace quoril::SQLite

namespace quoril::Database {

// Identifiers out of a result set. A row qualifies when the column is present, text, and base64url.
// mapIDs throws on the first row that does not (SQLITE_MISMATCH, or Identifier::Error for the text);
// compactMapIDs skips it.
std::vector<Identifier> mapIDs(const SQLite::Rows& rows, std::string_view columnName);
std::vector<Identifier> compactMapIDs(const SQLite::Rows& rows, std::string_view columnName);
// For each result set, the qualifying identifiers; a set without any emits nothing.
AnyPublisher<std::vector<Identifier>> compactMapIDs(AnyPublisher<SQLite::Rows> rows, std::string columnName);
// For each result set, mapIDs of it; its error fails the publisher.
AnyPublisher<std::vector<Identifier>> tryMapIDs(AnyPublisher<SQLite::Rows> rows, std::string columnName);

// Orders identifiers by their texts' bytes, forward or reverse.
struct IdentifierSortComparator {
    enum class Order { forward, reverse };
    Order order = Order::forward;

    ComparisonResult compare(const Identifier& left, const Identifier& right) const;
    bool operator==(const IdentifierSortComparator&) const = default;
};

// The calendar day of a date as the database matches days: ISO 8601 calendar in UTC.
struct DayComponents {
    int year;
    unsigned month;
    unsigned day;
    bool operator==(const DayComponents&) const = default;
};
DayComponents databaseDayComponents(Date date);

}  // namespace quoril::Database
