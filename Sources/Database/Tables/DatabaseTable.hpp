#pragma once

#include "Database/RowHelpers.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/UTF8.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Database {

using SQLite::Arguments;
using SQLite::DatabaseProtocol;
using SQLite::Row;
using SQLite::Rows;

// A record type's table: specialised per record in <Record>Table.hpp. Each specialisation derives from
// TableOperations and supplies tableName, asArguments, fromRow, createTableAndIndexes and insert; an
// operation it declares under a common name hides the common one for callers of that table.
template <typename Record>
struct RecordTable;

enum class DatabaseTableCodingErrorCase { invalidID, invalidUTF8 };

class DatabaseTableCodingError : public CaseError<DatabaseTableCodingErrorCase> {
public:
    explicit DatabaseTableCodingError(DatabaseTableCodingErrorCase errorCase);
};

// The identifier of a record, whether it is a field or a member function.
template <typename Record>
const Identifier& recordID(const Record& record) {
    if constexpr (requires { record.id(); }) {
        return record.id();
    } else {
        return record.id;
    }
}

// Orders records of one table by their identifiers' texts.
template <typename Record>
struct TableIdentifierSortComparator {
    using Order = IdentifierSortComparator::Order;
    Order order = Order::forward;

    ComparisonResult compare(const Record& left, const Record& right) const {
        return IdentifierSortComparator{order}.compare(recordID(left), recordID(right));
    }
    bool operator()(const Record& left, const Record& right) const {
        return compare(left, right) == ComparisonResult::orderedAscending;
    }
    bool operator==(const TableIdentifierSortComparator&) const = default;
};

// Identifiers as single-quoted SQL literals joined by the separator (", " or ","), for IN lists.
std::string quotedIdentifiers(const std::vector<Identifier>& identifiers, std::string_view separator = ", ");

// A copy of the arguments whose "updated_at" is the date's text.
Arguments addingUpdatedAt(Arguments arguments, Date date);

// Text read from a JSON value's encoding, refused with invalidUTF8 when it is not UTF-8.
std::string utf8JSONText(std::string text);
// The same with a table's own error for text that is not UTF-8.
template <typename Failure>
std::string utf8JSONText(const JSON& value, const Failure& failure) {
    auto text = value.encode();
    if (!isValidUTF8(text)) throw failure;
    return text;
}

// "LIMIT n;", or "LIMIT -1;" (no limit) for none; a negative n throws DatabaseLimitError.
std::string limitClause(std::optional<std::int64_t> limit);

// The operations every table gets: Table is the specialisation of RecordTable for Record.
template <typename Record, typename Table>
struct TableOperations {
    static std::vector<Record> records(const Rows& rows) {
        std::vector<Record> result;
        result.reserve(rows.size());
        for (const auto& row : rows) result.push_back(Table::fromRow(row));
        return result;
    }
    static std::optional<Record> firstRecord(const Rows& rows) {
        if (rows.empty()) return std::nullopt;
        return Table::fromRow(rows.front());
    }

    static std::string getForIDSQL() { return "SELECT * FROM " + std::string(Table::tableName) + " WHERE id=:id;"; }
    static std::string getAllIDsSQL() { return "SELECT id FROM " + std::string(Table::tableName) + ";"; }

    static std::vector<Record> getAll(DatabaseProtocol& database) {
        return records(database.read("SELECT * FROM " + std::string(Table::tableName) + ";"));
    }
    static std::optional<Record> getForID(const Identifier& id, DatabaseProtocol& database) {
        return firstRecord(database.read(getForIDSQL(), {{"id", SQLite::sqliteValue(id)}}));
    }
    static void deleteWithID(const Identifier& id, DatabaseProtocol& database) {
        database.write("DELETE FROM " + std::string(Table::tableName) + " WHERE id=:id;",
                       {{"id", SQLite::sqliteValue(id)}});
    }
    static std::vector<Identifier> getAllIDs(DatabaseProtocol& database) {
        std::vector<Identifier> identifiers;
        for (const auto& row : database.read(getAllIDsSQL())) {
            const auto found = row.find("id");
            if (found == row.end() || !found->second.stringValue()) {
                throw DatabaseTableCodingError(DatabaseTableCodingErrorCase::invalidID);
            }
            identifiers.push_back(Identifier::fromBase64URLEncoded(*found->second.stringValue()));
        }
        return identifiers;
    }
    static std::vector<Record> getForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
        if (ids.empty()) return {};
        return records(database.read("SELECT * FROM " + std::string(Table::tableName) + " WHERE id in (" +
                                     quotedIdentifiers(ids) + ");"));
    }
    static bool exists(const Identifier& id, DatabaseProtocol& database) {
        auto rows = database.read("SELECT id FROM " + std::string(Table::tableName) + " WHERE id=:id;",
                                  {{"id", SQLite::sqliteValue(id)}});
        if (rows.empty()) return false;
        auto text = SQLite::optionalValue<std::string>(rows.front(), "id");
        return text && *text == id.base64URLEncodedString();
    }
    static void deleteAll(const std::vector<Identifier>& ids, DatabaseProtocol& database) {
        if (ids.empty()) return;
        database.write("DELETE FROM " + std::string(Table::tableName) + " WHERE id IN (" + quotedIdentifiers(ids) +
                       ");");
    }

    static TableIdentifierSortComparator<Record> ascendingByID() { return {IdentifierSortComparator::Order::forward}; }
    static TableIdentifierSortComparator<Record> descendingByID() { return {IdentifierSortComparator::Order::reverse}; }

    // Runs each statement of a table's creation through execute, in one transaction of the handle.
    static void createInTransaction(DatabaseProtocol& database, std::initializer_list<const char*> statements) {
        database.inTransaction([&](DatabaseProtocol& transaction) {
            for (const char* statement : statements) transaction.execute(statement);
        });
    }
};

}  // namespace quoril::Database
