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

// Whether the text has exactly the shape the options describe; ICU alone also takes other offset forms.
bool hasShape(std::string_view text, unsigned options) {
    using F = ISO8601DateFormatter;
    std::size_t position = 0;
    auto digits = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++position)
            if (position >= text.size() || text[position] < '0' || text[position] > '9') return false;
        return true;
    };
    auto literal = [&](char c) { return position < text.size() && text[position++] == c; };
    const bool dash = options & F::withDashSeparatorInDate, colon = options & F::withColonSeparatorInTime;
    bool hasDate = false;
    if ((options & F::withYear) && !digits(4)) return false;
    hasDate = options & F::withYear;
    if (options & F::withMonth) {
        if ((hasDate && dash && !literal('-')) || !digits(2)) return false;
        hasDate = true;
    }
    if (options & F::withDay) {
        if ((hasDate && dash && !literal('-')) || !digits(2)) return false;
        hasDate = true;
    }
    if (options & F::withTime) {
        if (hasDate && !literal((options & F::withSpaceBetweenDateAndTime) ? ' ' : 'T')) return false;
        if (!digits(2) || (colon && !literal(':')) || !digits(2) || (colon && !literal(':')) || !digits(2)) return false;
        if (options & F::withFractionalSeconds) {
            if (!literal('.') || !digits(1)) return false;
            while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
        }
    }
    if (options & F::withTimeZone) {
        if (position < text.size() && text[position] == 'Z') {
            ++position;
        } else {
            if (position >= text.size() || (text[position] != '+' && text[position] != '-')) return false;
            ++position;
            if (!digits(2) || ((options & F::withColonSeparatorInTimeZone) && !literal(':')) || !digits(2)) return false;
        }
    }
    return position == text.size();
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
    if (!format_->format || !hasShape(text, options_)) return std::nullopt;
    // Fractions are kept to the millisecond. ICU scales a longer fraction by a power of ten in 32 bits, which
    // overflows past nine digits and divides by zero past thirty-odd, so only the first three digits reach it.
    std::string shortened;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        auto end = text.find_first_not_of("0123456789", dot + 1);
        if (end == std::string_view::npos) end = text.size();
        if (end - dot - 1 > 3) {
            shortened.assign(text.substr(0, dot + 4)).append(text.substr(end));
            text = shortened;
        }
    }
    std::lock_guard lock(mutex_);
    auto unicodeText = icuSupport::unicode(text);
    icu::ParsePosition position(0);
    UDate milliseconds = format_->format->parse(unicodeText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length()) return std::nullopt;
    if (auto date = icuSupport::join(milliseconds)) return date;
    // A date that Date cannot hold reads as the sentinel on its side, never as no date.
    return milliseconds < 0 ? distantPast : distantFuture;
}

}  // namespace quoril
