#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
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

// The column names of one result, shared by all of its rows: each name once, in the order it first appears.
// Never changes once made, so rows on any thread may share it.
class RowColumns {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The names must differ from one another.
    explicit RowColumns(std::vector<std::string> names);
    RowColumns(const RowColumns&) = delete;
    RowColumns& operator=(const RowColumns&) = delete;

    std::size_t size() const noexcept { return names_.size(); }
    const std::string& name(std::size_t position) const noexcept { return names_[position]; }
    const std::vector<std::string>& names() const noexcept { return names_; }
    // The position of the name, or npos.
    std::size_t find(std::string_view name) const noexcept;

private:
    std::vector<std::string> names_;
    // Wide results look names up by hash; narrow ones are searched in order, which is faster for them.
    std::unordered_map<std::string_view, std::size_t> positions_;
};

// A result row by column name: the values in column order beside the names its result shares. Reads like a
// map from name to value; iteration goes in column order. A row owns its values and shares the names, so it
// outlives the statement and the result it came from. Adding or removing a name gives the row its own names.
class Row {
    template <bool Constant>
    class Iterator;

public:
    using key_type = std::string;
    using mapped_type = SQLiteValue;
    using size_type = std::size_t;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    Row() = default;
    // Each name once; of a name given twice the first value is kept, as a map built from the same list.
    Row(std::initializer_list<std::pair<std::string, SQLiteValue>> entries);
    // One value per column, in column order.
    Row(std::shared_ptr<const RowColumns> columns, std::vector<SQLiteValue> values) noexcept
        : columns_(std::move(columns)), values_(std::move(values)) {}

    std::size_t size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }

    iterator begin() noexcept;
    iterator end() noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    iterator find(std::string_view name) noexcept;
    const_iterator find(std::string_view name) const noexcept;
    std::size_t count(std::string_view name) const noexcept { return position(name) == RowColumns::npos ? 0 : 1; }
    bool contains(std::string_view name) const noexcept { return position(name) != RowColumns::npos; }
    // Throws std::out_of_range for a name the row does not hold.
    SQLiteValue& at(std::string_view name);
    const SQLiteValue& at(std::string_view name) const;
    // The value of the name, added as null when the row does not hold it.
    SQLiteValue& operator[](std::string_view name);

    // Adds the name with the value unless the row holds it already; true when added.
    std::pair<iterator, bool> emplace(std::string_view name, SQLiteValue value);
    // Sets the value of the name, adding it when missing; true when added.
    std::pair<iterator, bool> insert_or_assign(std::string_view name, SQLiteValue value);
    // Removes the name and its value; how many were removed (0 or 1).
    std::size_t erase(std::string_view name);

    // Equal when both hold the same names with equal values, whatever their column order.
    friend bool operator==(const Row& left, const Row& right) noexcept;

private:
    std::size_t position(std::string_view name) const noexcept {
        return columns_ ? columns_->find(name) : RowColumns::npos;
    }
    std::size_t append(std::string_view name, SQLiteValue value);

    std::shared_ptr<const RowColumns> columns_;
    std::vector<SQLiteValue> values_;
};

// Walks a row's columns in order; each step gives the name (first) and the value (second).
template <bool Constant>
class Row::Iterator {
    using RowType = std::conditional_t<Constant, const Row, Row>;
    using ValueType = std::conditional_t<Constant, const SQLiteValue, SQLiteValue>;

public:
    struct reference {
        const std::string& first;
        ValueType& second;
    };
    struct pointer {
        reference entry;
        const reference* operator->() const noexcept { return &entry; }
    };
    using value_type = std::pair<std::string, SQLiteValue>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    Iterator() = default;
    Iterator(RowType* row, std::size_t position) noexcept : row_(row), position_(position) {}
    // A mutable iterator reads as a constant one.
    template <bool Other>
    requires(Constant && !Other) Iterator(const Iterator<Other>& other) noexcept
        : row_(other.row_), position_(other.position_) {}

    reference operator*() const noexcept { return {row_->columns_->name(position_), row_->values_[position_]}; }
    pointer operator->() const noexcept { return {**this}; }
    Iterator& operator++() noexcept {
        ++position_;
        return *this;
    }
    Iterator operator++(int) noexcept {
        auto before = *this;
        ++position_;
        return before;
    }
    friend bool operator==(const Iterator& left, const Iterator& right) noexcept {
        return left.position_ == right.position_ && left.row_ == right.row_;
    }

private:
    template <bool>
    friend class Iterator;
    RowType* row_ = nullptr;
    std::size_t position_ = 0;
};

inline Row::iterator Row::begin() noexcept {
    return {this, 0};
}
inline Row::iterator Row::end() noexcept {
    return {this, values_.size()};
}
inline Row::const_iterator Row::begin() const noexcept {
    return {this, 0};
}
inline Row::const_iterator Row::end() const noexcept {
    return {this, values_.size()};
}
inline Row::iterator Row::find(std::string_view name) noexcept {
    const auto found = position(name);
    return {this, found == RowColumns::npos ? values_.size() : found};
}
inline Row::const_iterator Row::find(std::string_view name) const noexcept {
    const auto found = position(name);
    return {this, found == RowColumns::npos ? values_.size() : found};
}

using Rows = std::vector<Row>;
// The named arguments of a statement by parameter name without the colon ("id" binds ":id").
using Arguments = std::unordered_map<std::string, SQLiteValue>;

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
    const auto found = row.find(key);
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
        const auto found = row.find(key);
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
