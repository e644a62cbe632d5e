#pragma once

// Conversions between our values and ICU's, for the sources of this folder only (ICU stays out of the
// public headers).

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/TimeZone.hpp"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::icuSupport {

// A date as ICU's milliseconds plus the nanoseconds below them (0 to 999,999).
struct SplitDate {
    double milliseconds;
    std::int64_t nanoseconds;
};
SplitDate split(Date date);
// The date of ICU's milliseconds and extra nanoseconds; nothing outside what Date holds (the sentinels
// included).
std::optional<Date> join(double milliseconds, std::int64_t nanoseconds = 0);

icu::UnicodeString unicode(std::string_view text);
std::string utf8(const icu::UnicodeString& text);
std::unique_ptr<icu::TimeZone> timeZone(const TimeZone& zone);
icu::Locale locale(const Locale& locale);

}  // namespace quoril::icuSupport
