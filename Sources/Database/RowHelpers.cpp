#include "Database/RowHelpers.hpp"

#include "Base64URL/Base64URL.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/FlatMap.hpp"
#include "Platform/Reactive/Just.hpp"
#include "SQLite/SQLiteError.hpp"

#include <chrono>

namespace quoril::SQLite {

namespace {
[[noreturn]] void refuse() {
    throw SQLiteError(SQLiteError::mismatch.rawValue());
}
}  // namespace

Identifier ColumnReader<Identifier>::strict(const SQLiteValue& column) {
    const auto* text = column.stringValue();
    if (!text) refuse();
    return Identifier::fromBase64URLEncoded(*text);
}

std::optional<Identifier> ColumnReader<Identifier>::read(const SQLiteValue& column) {
    const auto* text = column.stringValue();
    if (!text || !base64URLDecoded(*text)) return std::nullopt;
    return Identifier::fromBase64URLEncoded(*text);
}

std::optional<UTTypeExtensions::UTType> ColumnReader<UTTypeExtensions::UTType>::read(const SQLiteValue& column) {
    const auto* text = column.stringValue();
    if (!text || text->empty()) return std::nullopt;
    return UTTypeExtensions::UTType(*text);
}

std::vector<Data> ColumnReader<std::vector<Data>>::strict(const SQLiteValue& column) {
    const auto* text = column.stringValue();
    if (!text) refuse();
    const auto parsed = JSON::decode(*text);
    const auto* elements = parsed.arrayValue();
    if (!elements) refuse();
    std::vector<Data> values;
    values.reserve(elements->size());
    for (const auto& element : *elements) {
        const auto* encoded = element.stringValue();
        if (!encoded) refuse();
        auto decoded = base64URLDecoded(*encoded);
        if (!decoded) refuse();
        values.push_back(std::move(*decoded));
    }
    return values;
}

std::optional<std::vector<Data>> ColumnReader<std::vector<Data>>::read(const SQLiteValue& column) {
    try {
        return strict(column);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quoril::SQLite

namespace quoril::Database {

std::vector<Identifier> mapIDs(const SQLite::Rows& rows, std::string_view columnName) {
    std::vector<Identifier> identifiers;
    identifiers.reserve(rows.size());
    for (const auto& row : rows) identifiers.push_back(SQLite::value<Identifier>(row, columnName));
    return identifiers;
}

std::vector<Identifier> compactMapIDs(const SQLite::Rows& rows, std::string_view columnName) {
    std::vector<Identifier> identifiers;
    for (const auto& row : rows) {
        if (auto identifier = SQLite::optionalValue<Identifier>(row, columnName)) {
            identifiers.push_back(std::move(*identifier));
        }
    }
    return identifiers;
}

AnyPublisher<std::vector<Identifier>> compactMapIDs(AnyPublisher<SQLite::Rows> rows, std::string columnName) {
    return std::move(rows) | compactMap([columnName = std::move(columnName)](SQLite::Rows set) {
               auto identifiers = compactMapIDs(set, columnName);
               return identifiers.empty() ? std::nullopt : std::optional(std::move(identifiers));
           });
}

AnyPublisher<std::vector<Identifier>> tryMapIDs(AnyPublisher<SQLite::Rows> rows, std::string columnName) {
    using Output = std::vector<Identifier>;
    return std::move(rows) | flatMap([columnName = std::move(columnName)](SQLite::Rows set) -> AnyPublisher<Output> {
               try {
                   return Just<Output>(mapIDs(set, columnName));
               } catch (...) {
                   return Fail<Output>(std::current_exception());
               }
           });
}

ComparisonResult IdentifierSortComparator::compare(const Identifier& left, const Identifier& right) const {
    const auto& a = left.base64URLEncodedString();
    const auto& b = right.base64URLEncodedString();
    if (a == b) return ComparisonResult::orderedSame;
    const bool ascending = a < b;
    return ascending == (order == Order::forward) ? ComparisonResult::orderedAscending
                                                  : ComparisonResult::orderedDescending;
}

DayComponents databaseDayComponents(Date date) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    return {static_cast<int>(day.year()), static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day())};
}

}  // namespace quoril::Database
