#include "SQLite/SQLiteValue.hpp"

#include "Models/SharedPreciseDateFormatter.hpp"
#include "SQLite/SQLiteError.hpp"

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
