#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace quoril::Models {

// Writes a record's JSON object (server or coded form): bytes as unpadded base64url, dates in the precise
// 27-character form, identifiers as their text, integers as numbers. Whether an absent optional is left
// out (putIfPresent) or written as null (putOrNull) is each form's choice. A key put again replaces the
// earlier value.
class WireWriter {
public:
    WireWriter& put(std::string_view key, JSON value);
    WireWriter& put(std::string_view key, const Identifier& identifier);
    WireWriter& put(std::string_view key, Date date);
    WireWriter& put(std::string_view key, const Data& bytes);

    template <typename T>
    WireWriter& putIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) put(key, *value);
        return *this;
    }
    template <typename T>
    WireWriter& putOrNull(std::string_view key, const std::optional<T>& value) {
        if (value) return put(key, *value);
        return put(key, JSON());
    }

    // The object written so far.
    JSON json() &&;

private:
    // Members as they were put; the object is sorted once, when it is taken, instead of on every put.
    std::vector<JSON::Dictionary::value_type> members_;
};

}  // namespace quoril::Models
