#include "SQLite/SQLiteValue.hpp"

#include "Models/Coding/SharedPreciseDateFormatter.hpp"
#include "SQLite/SQLiteError.hpp"

#include <algorithm>
#include <stdexcept>

namespace quoril::SQLite {

std::optional<std::int64_t> SQLiteValue::int64Value() const noexcept {
    if (const auto* number = std::get_if<2>(&storage_)) return *number;
    return std::nullopt;
}

std::optional<bool> SQLiteValue::boolValue() const noexcept {
    if (const auto* number = std::get_if<2>(&storage_)) return *number != 0;
    return std::nullopt;
}

std::optional<double> SQLiteValue::doubleValue() const noexcept {
    if (const auto* number = std::get_if<1>(&storage_)) return *number;
    return std::nullopt;
}

bool operator==(const SQLiteValue& left, const SQLiteValue& right) noexcept {
    // The variant's own equality compares doubles with ==, which is numeric: -0 == +0, NaN != NaN.
    return left.storage_ == right.storage_;
}

std::size_t SQLiteValue::hash() const noexcept {
    std::size_t payload = 0;
    switch (kind()) {
        case Kind::data: {
            const auto& bytes = std::get<0>(storage_);
            payload = std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            break;
        }
        case Kind::real: {
            const double number = std::get<1>(storage_);
            // Both zeros hash alike, as they are equal.
            payload = std::hash<double>()(number == 0.0 ? 0.0 : number);
            break;
        }
        case Kind::integer: payload = std::hash<std::int64_t>()(std::get<2>(storage_)); break;
        case Kind::null: break;
        case Kind::text: payload = std::hash<std::string>()(std::get<4>(storage_)); break;
    }
    const auto position = static_cast<std::size_t>(storage_.index());
    return position * 0x9E3779B97F4A7C15ull ^ (payload + 0x9E3779B9 + (position << 6) + (position >> 2));
}

namespace {
// Up to this many columns a search in order beats hashing the name.
constexpr std::size_t orderedSearchLimit = 12;
}  // namespace

RowColumns::RowColumns(std::vector<std::string> names) : names_(std::move(names)) {
    if (names_.size() <= orderedSearchLimit) return;
    positions_.reserve(names_.size());
    for (std::size_t position = 0; position < names_.size(); ++position) positions_.emplace(names_[position], position);
}

std::size_t RowColumns::find(std::string_view name) const noexcept {
    if (names_.size() <= orderedSearchLimit) {
        for (std::size_t position = 0; position < names_.size(); ++position) {
            if (names_[position] == name) return position;
        }
        return npos;
    }
    const auto found = positions_.find(name);
    return found == positions_.end() ? npos : found->second;
}

Row::Row(std::initializer_list<std::pair<std::string, SQLiteValue>> entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    values_.reserve(entries.size());
    for (const auto& [name, value] : entries) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        values_.push_back(value);
    }
    if (!names.empty()) columns_ = std::make_shared<const RowColumns>(std::move(names));
}

SQLiteValue& Row::at(std::string_view name) {
    const auto found = position(name);
    if (found == RowColumns::npos) throw std::out_of_range("no column " + std::string(name) + " in the row");
    return values_[found];
}

const SQLiteValue& Row::at(std::string_view name) const {
    const auto found = position(name);
    if (found == RowColumns::npos) throw std::out_of_range("no column " + std::string(name) + " in the row");
    return values_[found];
}

SQLiteValue& Row::operator[](std::string_view name) {
    auto found = position(name);
    if (found == RowColumns::npos) found = append(name, SQLiteValue::null());
    return values_[found];
}

std::pair<Row::iterator, bool> Row::emplace(std::string_view name, SQLiteValue value) {
    const auto found = position(name);
    if (found != RowColumns::npos) return {iterator(this, found), false};
    return {iterator(this, append(name, std::move(value))), true};
}

std::pair<Row::iterator, bool> Row::insert_or_assign(std::string_view name, SQLiteValue value) {
    const auto found = position(name);
    if (found != RowColumns::npos) {
        values_[found] = std::move(value);
        return {iterator(this, found), false};
    }
    return {iterator(this, append(name, std::move(value))), true};
}

std::size_t Row::erase(std::string_view name) {
    const auto found = position(name);
    if (found == RowColumns::npos) return 0;
    auto names = columns_->names();
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(found));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(found));
    columns_ = names.empty() ? nullptr : std::make_shared<const RowColumns>(std::move(names));
    return 1;
}

// The names are shared with other rows, so a new name gives this row a names table of its own.
std::size_t Row::append(std::string_view name, SQLiteValue value) {
    std::vector<std::string> names;
    if (columns_) names = columns_->names();
    names.emplace_back(name);
    columns_ = std::make_shared<const RowColumns>(std::move(names));
    values_.push_back(std::move(value));
    return values_.size() - 1;
}

bool operator==(const Row& left, const Row& right) noexcept {
    if (left.values_.size() != right.values_.size()) return false;
    if (left.columns_ == right.columns_) return left.values_ == right.values_;
    for (std::size_t position = 0; position < left.values_.size(); ++position) {
        const auto other = right.position(left.columns_->name(position));
        if (other == RowColumns::npos || !(left.values_[position] == right.values_[other])) return false;
    }
    return true;
}

SQLiteValue sqliteValue(Date date) {
    return SQLiteValue::text(PreciseDateFormatter::string(date));
}

namespace detail {
void throwMismatch() {
    throw SQLiteError(SQLiteError::mismatch.rawValue());
}
void throwOutOfRange() {
    throw SQLiteError(SQLiteError::range.rawValue(), "integer outside the signed 64-bit range");
}
}  // namespace detail

namespace PreciseDateFormatter {
std::string string(Date date) {
    return Models::sharedPreciseDateFormatter().string(date);
}
std::optional<Date> date(std::string_view text) {
    return Models::sharedPreciseDateFormatter().date(text);
}
}  // namespace PreciseDateFormatter

std::string sqlLiteral(std::string_view text) {
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '\'';
    for (const char character : text) {
        if (character == '\'') literal += '\'';
        literal += character;
    }
    literal += '\'';
    return literal;
}

}  // namespace quoril::SQLite
