#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

#include <cstdint>
#include <limits>

namespace quoril {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
// The sentinels stand for Foundation's dates, which lie outside what Date holds.
constexpr std::string_view distantFutureText = "4001-01-01T00:00:00.000000Z";
constexpr std::string_view distantPastText = "0001-01-01T00:00:00.000000Z";
constexpr std::int64_t secondsPerDay = 86'400;

constexpr std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    std::int64_t era = floorDivide(year, 400);
    auto yearOfEra = static_cast<unsigned>(year - era * 400);
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month, day;
};

constexpr CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    std::int64_t era = floorDivide(days, 146097);
    auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

void writeDigits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// A plain signed decimal filling the whole field: an optional sign, then digits only.
bool readField(std::string_view text, std::size_t position, std::size_t width, std::int64_t& value) {
    std::string_view field = text.substr(position, width);
    bool negative = false;
    if (field[0] == '+' || field[0] == '-') {
        negative = field[0] == '-';
        field.remove_prefix(1);
    }
    std::int64_t result = 0;
    for (char digit : field) {
        if (digit < '0' || digit > '9') return false;
        result = result * 10 + (digit - '0');
    }
    value = negative ? -result : result;
    return true;
}

}  // namespace

std::string PreciseISO8601DateFormatter::string(Date date) const {
    if (date == distantFuture) return std::string(distantFutureText);
    if (date == distantPast) return std::string(distantPastText);
    std::int64_t nanoseconds = date.time_since_epoch().count();
    std::int64_t seconds = floorDivide(nanoseconds, nanosecondsPerSecond);
    // The remainder, not nanoseconds - seconds * 10^9: that product overflows for the earliest dates.
    std::int64_t fraction = nanoseconds % nanosecondsPerSecond;
    if (fraction < 0) fraction += nanosecondsPerSecond;
    std::int64_t microseconds = fraction / 1000 + (fraction % 1000 >= 500 ? 1 : 0);
    if (microseconds == 1'000'000) {
        microseconds = 0;
        seconds += 1;
    }
    std::int64_t days = floorDivide(seconds, secondsPerDay);
    std::int64_t secondOfDay = seconds - days * secondsPerDay;
    CivilDate civil = civilFromDays(days);

    // Date spans the years 1677 to 2262, so the year always takes exactly four digits.
    std::string text = "0000-00-00T00:00:00.000000Z";
    writeDigits(&text[0], civil.year, 4);
    writeDigits(&text[5], civil.month, 2);
    writeDigits(&text[8], civil.day, 2);
    writeDigits(&text[11], secondOfDay / 3600, 2);
    writeDigits(&text[14], secondOfDay / 60 % 60, 2);
    writeDigits(&text[17], secondOfDay % 60, 2);
    writeDigits(&text[20], microseconds, 6);
    return text;
}

std::optional<Date> PreciseISO8601DateFormatter::date(std::string_view text) const {
    if (text.size() != 27) return std::nullopt;
    if (text == distantFutureText) return distantFuture;
    if (text == distantPastText) return distantPast;
    std::int64_t year, month, day, hour, minute, second, microseconds;
    if (!readField(text, 0, 4, year) || text[4] != '-' || !readField(text, 5, 2, month) || text[7] != '-' ||
        !readField(text, 8, 2, day) || text[10] != 'T' || !readField(text, 11, 2, hour) || text[13] != ':' ||
        !readField(text, 14, 2, minute) || text[16] != ':' || !readField(text, 17, 2, second) || text[19] != '.' ||
        !readField(text, 20, 6, microseconds) || text[26] != 'Z')
        return std::nullopt;

    // Out-of-range fields carry over, as a lenient calendar composes them.
    std::int64_t monthIndex = month - 1;
    year += floorDivide(monthIndex, 12);
    monthIndex -= floorDivide(monthIndex, 12) * 12;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(monthIndex + 1), 1) + (day - 1);
    std::int64_t seconds = days * secondsPerDay + hour * 3600 + minute * 60 + second;
    // Seconds and fraction are joined before the range check: in the lowest second a Date holds, the whole
    // seconds alone lie below the range while the instant does not.
    __int128 nanoseconds = static_cast<__int128>(seconds) * nanosecondsPerSecond + microseconds * 1000;
    // A valid text names a date even where Date cannot hold it: such a date becomes the sentinel on its
    // side, which keeps its order against every other date (a link expiring in 2300 has not expired, a
    // record deleted then is deleted), rather than reading as no date at all.
    if (nanoseconds <= std::numeric_limits<std::int64_t>::min()) return distantPast;
    if (nanoseconds >= std::numeric_limits<std::int64_t>::max()) return distantFuture;
    return Date(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)));
}

}  // namespace quoril
