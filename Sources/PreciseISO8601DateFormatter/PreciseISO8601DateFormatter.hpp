#pragma once

#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// The one text form of timestamps on the wire and in storage: 27 characters, UTC, six fractional digits,
// such as 2024-03-05T07:08:09.123456Z. Stateless: one instance serves any number of threads.
class PreciseISO8601DateFormatter {
public:
    // What the form looks like, for error descriptions.
    static constexpr std::string_view pattern = "yyyy-MM-dd'T'HH:mm:ss.SSSSSS'Z'";

    // Microseconds rounded half up; a fraction that rounds to a whole second moves to the next second.
    // distantFuture and distantPast are written as 4001-01-01 and 0001-01-01 at midnight and read back.
    std::string string(Date date) const;
    // The date of a text in exactly that form, or nothing. Fields are read by fixed positions and composed
    // leniently (month 13 is January of the next year). A date outside what Date holds (1677 to 2262) is
    // read as distantPast or distantFuture, whichever side it lies on: never as no date.
    std::optional<Date> date(std::string_view text) const;
};

}  // namespace quoril
