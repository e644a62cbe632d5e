#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quoril::Models {

// The raw texts of an enumeration, in declaration order. Lookup is exact and case-sensitive; a fallback
// for an unknown text is the caller's to write.
template <typename E, std::size_t count>
struct EnumTable {
    std::array<std::pair<E, std::string_view>, count> entries;

    constexpr std::string_view rawValue(E value) const {
        for (const auto& [candidate, text] : entries)
            if (candidate == value) return text;
        return {};
    }

    constexpr std::optional<E> value(std::string_view text) const {
        for (const auto& [candidate, raw] : entries)
            if (raw == text) return candidate;
        return std::nullopt;
    }

    constexpr std::array<E, count> allCases() const {
        std::array<E, count> cases{};
        for (std::size_t index = 0; index < count; ++index) cases[index] = entries[index].first;
        return cases;
    }
};

}  // namespace quoril::Models
