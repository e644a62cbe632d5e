#pragma once

#include "Models/Hashing.hpp"

#include <compare>
#include <cstdint>

namespace quoril::Models {

// A calendar day: a civil date with no time of day or time zone. Fields are plain values that nothing
// range-checks. Ordered by year, then month, then day.
struct DayDate {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;

    friend bool operator==(const DayDate&, const DayDate&) = default;
    friend auto operator<=>(const DayDate&, const DayDate&) = default;
    std::size_t hash() const noexcept { return hashFields(year, month, day); }
};

}  // namespace quoril::Models

