#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quoril {

// One value of a property list: a boolean, an integer, a real, a text, bytes, a date, an array or a
// dictionary with text keys.
struct PropertyList {
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList, std::less<>>;

    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> value;

    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&value);
    }
    // The entry of a dictionary; absent for a missing key or another kind of value.
    const PropertyList* find(std::string_view key) const;

    bool operator==(const PropertyList&) const = default;
};

}  // namespace quoril
