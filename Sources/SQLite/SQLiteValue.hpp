#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quoril::SQLite {

// One value of a SQLite storage class. The cases, in declaration order: data (BLOB), double (REAL),
// integer (INTEGER), null, text. The factory for the double case is real(): "double" is a keyword.
// Equal when the case and the payload are; doubles compare numerically (+0 equals -0, NaN equals nothing).
class SQLiteValue {
public:
    enum class Kind { data, real, integer, null, text };

    static SQLiteValue data(Data bytes) { return SQLiteValue(std::in_place_index<0>, std::move(bytes)); }
    static SQLiteValue real(double number) { return SQLiteValue(std::in_place_index<1>, number); }
    static SQLiteValue integer(std::int64_t number) { return SQLiteValue(std::in_place_index<2>, number); }
    static SQLiteValue null() { return SQLiteValue(std::in_place_index<3>); }
    static SQLiteValue text(std::string characters) {
        return SQLiteValue(std::in_place_index<4>, std::move(characters));
    }

    SQLiteValue() : storage_(std::in_place_index<3>) {}

    Kind kind() const noexcept { return static_cast<Kind>(storage_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // Each gives a value for its own case only; none converts between cases.
    const std::string* stringValue() const noexcept { return std::get_if<4>(&storage_); }
    std::optional<std::int64_t> intValue() const noexcept { return int64Value(); }
    std::optional<std::int64_t> int64Value() const noexcept;
    std::optional<bool> boolValue() const noexcept;
    std::optional<double> doubleValue() const noexcept;
    const Data* dataValue() const noexcept { return std::get_if<0>(&storage_); }

    friend bool operator==(const SQLiteValue& left, const SQLiteValue& right) noexcept;
    std::size_t hash() const noexcept;

private:
    using Storage = std::variant<Data, double, std::int64_t, std::monostate, std::string>;
    // Built in place: moving a whole variant in trips g++ 12's uninitialised-use warning.
    template <std::size_t Index, typename... Payload>
    explicit SQLiteValue(std::in_place_index_t<Index> index, Payload&&... payload)
        : storage_(index, std::forward<Payload>(payload)...) {}

    Storage storage_;
};

// A result row by column name, and the named arguments of a statement by parameter name without the
// colon ("id" binds ":id").
using Row = std::unordered_map<std::string, SQLiteValue>;
using Arguments = std::unordered_map<std::string, SQLiteValue>;
using Rows = std::vector<Row>;

// How each field type is stored in a column.
inline SQLiteValue sqliteValue(Data bytes) {
    return SQLiteValue::data(std::move(bytes));
}
inline SQLiteValue sqliteValue(bool value) {
    return SQLiteValue::integer(value ? 1 : 0);
}
// Integers are stored exactly; an unsigned value above the signed 64-bit range throws SQLITE_RANGE rather
// than wrapping into a different number.
template <std::integral Integer>
requires(!std::same_as<Integer, bool>) SQLiteValue sqliteValue(Integer value);
SQLiteValue sqliteValue(Date date);
inline SQLiteValue sqliteValue(std::string text) {
    return SQLiteValue::text(std::move(text));
}
inline SQLiteValue sqliteValue(std::string_view text) {
    return SQLiteValue::text(std::string(text));
}
inline SQLiteValue sqliteValue(const char* text) {
    return SQLiteValue::text(std::string(text));
}
template <typename T>
SQLiteValue sqliteValue(const std::optional<T>& value) {
    return value ? sqliteValue(*value) : SQLiteValue::null();
}

namespace detail {
[[noreturn]] void throwMismatch();
[[noreturn]] void throwOutOfRange();
}  // namespace detail

template <std::integral Integer>
requires(!std::same_as<Integer, bool>) SQLiteValue sqliteValue(Integer value) {
    if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) >= sizeof(std::int64_t)) {
        if (value > static_cast<Integer>(std::numeric_limits<std::int64_t>::max())) detail::throwOutOfRange();
    }
    return SQLiteValue::integer(static_cast<std::int64_t>(value));
}

// The date text of every date column: "yyyy-MM-dd'T'HH:mm:ss.SSSSSS'Z'" in UTC, through the one shared
// formatter.
namespace PreciseDateFormatter {
std::string string(Date date);
std::optional<Date> date(std::string_view text);
}  // namespace PreciseDateFormatter

// Typed reads of one column. Supported targets: std::string, std::int64_t, bool, double, Data and Date;
// value<std::optional<T>> and optionalValue<T> of those. Another target does not compile; other modules add
// targets by specialising ColumnReader (read() gives none on refusal; an optional strict() throws its own
// error). value() throws
// SQLiteError SQLITE_MISMATCH when the column is missing, null, of another case or (for a date) not date
// text; the optional forms give none in those cases instead.
template <typename T>
struct ColumnReader;

template <typename T>
std::optional<T> optionalValue(const Row& row, std::string_view key) {
    const auto found = row.find(std::string(key));
    if (found == row.end()) return std::nullopt;
    return ColumnReader<T>::read(found->second);
}

namespace detail {
template <typename T>
struct OptionalTarget : std::false_type {};
template <typename T>
struct OptionalTarget<std::optional<T>> : std::true_type {
    using Wrapped = T;
};
}  // namespace detail

template <typename T>
T value(const Row& row, std::string_view key) {
    if constexpr (detail::OptionalTarget<T>::value) {
        return optionalValue<typename detail::OptionalTarget<T>::Wrapped>(row, key);
    } else if constexpr (requires(const SQLiteValue& column) { ColumnReader<T>::strict(column); }) {
        // Readers whose refusals carry their own errors (identifiers from a later module).
        const auto found = row.find(std::string(key));
        if (found == row.end()) detail::throwMismatch();
        return ColumnReader<T>::strict(found->second);
    } else {
        auto read = optionalValue<T>(row, key);
        if (!read) detail::throwMismatch();
        return std::move(*read);
    }
}

template <>
struct ColumnReader<std::string> {
    static std::optional<std::string> read(const SQLiteValue& value) {
        if (const auto* text = value.stringValue()) return *text;
        return std::nullopt;
    }
};
template <>
struct ColumnReader<std::int64_t> {
    static std::optional<std::int64_t> read(const SQLiteValue& value) { return value.int64Value(); }
};
template <>
struct ColumnReader<bool> {
    static std::optional<bool> read(const SQLiteValue& value) { return value.boolValue(); }
};
template <>
struct ColumnReader<double> {
    static std::optional<double> read(const SQLiteValue& value) { return value.doubleValue(); }
};
template <>
struct ColumnReader<Data> {
    static std::optional<Data> read(const SQLiteValue& value) {
        if (const auto* bytes = value.dataValue()) return *bytes;
        return std::nullopt;
    }
};
template <>
struct ColumnReader<Date> {
    static std::optional<Date> read(const SQLiteValue& value) {
        if (const auto* text = value.stringValue()) return PreciseDateFormatter::date(*text);
        return std::nullopt;
    }
};

// A record type built from one result row: `static T fromRow(const Row&)`, throwing the first read error.
template <typename T>
concept SQLiteTransformable = requires(const Row& row) {
    { T::fromRow(row) } -> std::same_as<T>;
};

// The text of a value as a single-quoted SQL literal, every "'" doubled: the one way a value is written
// into SQL text.
std::string sqlLiteral(std::string_view text);

}  // namespace quoril::SQLite

template <>
struct std::hash<quoril::SQLite::SQLiteValue> {
    std::size_t operator()(const quoril::SQLite::SQLiteValue& value) const noexcept { return value.hash(); }
};
