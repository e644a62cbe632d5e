#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Models {

// Reads the fields of a record from its JSON object with the shared coders' rules; every record's
// fromJSON() uses it. Failures are DecodingError with the path to the field (Identifier::Error passes
// through for an identifier text that is not base64url).
//
// Field types: bool, integers (a number with an exact integer value in the type's range), double,
// std::string, Date, Data, Identifier, JSON (any value, null included), std::vector of these, and records
// with `static T fromJSON(const JSON&)`.
class JSONReader {
public:
    // Throws typeMismatch unless the value is a dictionary.
    explicit JSONReader(const JSON& json, CodingPath codingPath = {});

    // A required field: keyNotFound when missing, valueNotFound when null. A JSON field holds any value, so
    // null is its null value: what its writer wrote reads back.
    template <typename T>
    T decode(std::string_view key) const {
        if constexpr (std::same_as<T, JSON>)
            return present(key);
        else
            return decodeValue(value(key), pathTo(key), Tag<T>{});
    }

    // The value under a required key that a record reads further itself (a nested object or form):
    // keyNotFound when missing, valueNotFound when null.
    const JSON& value(std::string_view key) const;

    // An optional field: absent when missing or null.
    template <typename T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        const JSON* value = json_.find(key);
        if (!value || value->isNull()) return std::nullopt;
        return decodeValue(*value, pathTo(key), Tag<T>{});
    }

    const JSON& json() const noexcept { return json_; }
    const CodingPath& codingPath() const noexcept { return codingPath_; }

private:
    template <typename T>
    struct Tag {};

    // The value under the key, null included; keyNotFound when missing.
    const JSON& present(std::string_view key) const;
    CodingPath pathTo(std::string_view key) const;

    static bool decodeValue(const JSON& value, const CodingPath& path, Tag<bool>);
    static double decodeValue(const JSON& value, const CodingPath& path, Tag<double>);
    static std::string decodeValue(const JSON& value, const CodingPath& path, Tag<std::string>);
    static Date decodeValue(const JSON& value, const CodingPath& path, Tag<Date>);
    static Data decodeValue(const JSON& value, const CodingPath& path, Tag<Data>);
    static Identifier decodeValue(const JSON& value, const CodingPath& path, Tag<Identifier>);
    static JSON decodeValue(const JSON& value, const CodingPath& path, Tag<JSON>);
    // The exact integer value of a number, or nothing when it has a fraction or lies outside [min, max].
    static std::int64_t decodeInteger(const JSON& value, const CodingPath& path, std::int64_t min, std::int64_t max);

    template <typename Integer>
    requires(std::integral<Integer> && !std::same_as<Integer, bool> && sizeof(Integer) <= sizeof(std::int64_t) &&
             (std::signed_integral<Integer> || sizeof(Integer) < sizeof(std::int64_t))) static Integer
        decodeValue(const JSON& value, const CodingPath& path, Tag<Integer>) {
        return static_cast<Integer>(
            decodeInteger(value, path, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
    }

    template <typename Element>
    static std::vector<Element> decodeValue(const JSON& value, const CodingPath& path, Tag<std::vector<Element>>) {
        const JSON::Array* elements = value.arrayValue();
        if (!elements) throw DecodingError(DecodingError::Case::typeMismatch, path, "Expected to decode Array.");
        std::vector<Element> result;
        result.reserve(elements->size());
        for (std::size_t index = 0; index < elements->size(); ++index) {
            CodingPath elementPath = path;
            elementPath.push_back(std::to_string(index));
            const JSON& element = (*elements)[index];
            if (element.isNull() && !std::same_as<Element, JSON>)
                throw DecodingError(DecodingError::Case::valueNotFound, elementPath,
                                    "Expected a value but found null.");
            result.push_back(decodeValue(element, elementPath, Tag<Element>{}));
        }
        return result;
    }

    template <typename Record>
    requires requires(const JSON& json) {
        { Record::fromJSON(json) } -> std::same_as<Record>;
    }
    static Record decodeValue(const JSON& value, const CodingPath&, Tag<Record>) { return Record::fromJSON(value); }

    JSON json_;
    CodingPath codingPath_;
};

}  // namespace quoril::Models
