#include "Platform/Foundation/ISO8601DateFormatter.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

namespace quoril {
namespace {

std::string pattern(unsigned options) {
    using F = ISO8601DateFormatter;
    std::string date;
    const char* dash = (options & F::withDashSeparatorInDate) ? "-" : "";
    if (options & F::withYear) date += "yyyy";
    if (options & F::withMonth) date += (date.empty() ? "" : dash) + std::string("MM");
    if (options & F::withDay) date += (date.empty() ? "" : dash) + std::string("dd");
    std::string time;
    if (options & F::withTime) {
        time = (options & F::withColonSeparatorInTime) ? "HH:mm:ss" : "HHmmss";
        if (options & F::withFractionalSeconds) time += ".SSS";
    }
    if (options & F::withTimeZone) time += (options & F::withColonSeparatorInTimeZone) ? "XXXXX" : "XXXX";
    if (date.empty() || time.empty()) return date + time;
    return date + ((options & F::withSpaceBetweenDateAndTime) ? " " : "'T'") + time;
}

}  // namespace

struct ISO8601DateFormatter::Format {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

ISO8601DateFormatter::ISO8601DateFormatter(unsigned options, TimeZone zone)
    : options_(options), timeZone_(std::move(zone)), format_(std::make_unique<Format>()) {
    UErrorCode status = U_ZERO_ERROR;
    auto locale = icuSupport::locale(Locale("en_US_POSIX"));
    auto format = std::make_unique<icu::SimpleDateFormat>(icuSupport::unicode(pattern(options)), locale, status);
    auto calendar = std::make_unique<icu::GregorianCalendar>(icuSupport::timeZone(timeZone_).release(), locale, status);
    calendar->setGregorianChange(-1e300, status);
    if (U_FAILURE(status)) return;
    format->adoptCalendar(calendar.release());
    format->setLenient(false);
    format_->format = std::move(format);
}

ISO8601DateFormatter::~ISO8601DateFormatter() = default;

std::string ISO8601DateFormatter::string(Date date) const {
    if (!format_->format) return {};
    std::lock_guard lock(mutex_);
    icu::UnicodeString text;
    format_->format->format(icuSupport::split(date).milliseconds, text);
    return icuSupport::utf8(text);
}

std::optional<Date> ISO8601DateFormatter::date(std::string_view text) const {
    if (!format_->format) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto unicodeText = icuSupport::unicode(text);
    icu::ParsePosition position(0);
    UDate milliseconds = format_->format->parse(unicodeText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length()) return std::nullopt;
    return icuSupport::join(milliseconds);
}

}  // namespace quoril
