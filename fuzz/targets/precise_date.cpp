// Precise timestamps: a date read from any text (the distant dates included) writes back as a text that reads as
// the same date, and the text of any date (the first eight bytes as nanoseconds) reads back to the nearest
// microsecond.
#include "FuzzSupport.hpp"
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

#include <cstring>

using namespace quoril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PreciseISO8601DateFormatter formatter;
    if (std::optional<Date> date = formatter.date(fuzz::text(data, size))) {
        // The distant past and future are the ends of the range, not whole microseconds.
        bool distant = *date == Date::min() || *date == Date::max();
        FUZZ_REQUIRE(distant || date->time_since_epoch().count() % 1000 == 0);
        std::string written = formatter.string(*date);
        FUZZ_REQUIRE(written.size() == 27);
        FUZZ_REQUIRE(formatter.date(written) == date);
    }

    if (size >= 8) {
        std::int64_t nanoseconds;
        std::memcpy(&nanoseconds, data, sizeof nanoseconds);
        Date date{std::chrono::nanoseconds(nanoseconds)};
        std::string written = formatter.string(date);
        FUZZ_REQUIRE(written.size() == 27);
        std::optional<Date> back = formatter.date(written);
        // Within half a microsecond of either end, the rounded text names a time just outside what Date holds,
        // which reads as that end: still within half a microsecond.
        FUZZ_REQUIRE(back);
        std::int64_t difference = back->time_since_epoch().count() - nanoseconds;
        FUZZ_REQUIRE(difference > -500 && difference <= 500);
    }
    return 0;
}
