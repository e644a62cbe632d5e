#include "Platform/Foundation/ICUSupport.hpp"

#include <cmath>

namespace quoril::icuSupport {

SplitDate split(Date date) {
    std::int64_t nanoseconds = date.time_since_epoch().count();
    std::int64_t milliseconds = nanoseconds / 1'000'000;
    std::int64_t rest = nanoseconds % 1'000'000;
    if (rest < 0) {
        rest += 1'000'000;
        milliseconds -= 1;
    }
    return {static_cast<double>(milliseconds), rest};
}

std::optional<Date> join(double milliseconds, std::int64_t nanoseconds) {
    // ±9.2e12 ms is the span of int64 nanoseconds.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.2e12) return std::nullopt;
    std::int64_t total = static_cast<std::int64_t>(std::floor(milliseconds)) * 1'000'000 + nanoseconds;
    Date date{std::chrono::nanoseconds(total)};
    if (date == distantFuture || date == distantPast) return std::nullopt;
    return date;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::unique_ptr<icu::TimeZone> timeZone(const TimeZone& zone) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(zone.identifier())));
}

icu::Locale locale(const Locale& locale) { return icu::Locale::createCanonical(locale.identifier().c_str()); }

}  // namespace quoril::icuSupport
