#include "Platform/Foundation/DateFormatter.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace quoril {
namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::noStyle: return icu::DateFormat::kNone;
        case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
        case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
        case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
        case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

}  // namespace

struct DateFormatter::Formatter {
    std::unique_ptr<icu::DateFormat> format;  // absent: nothing to write
};

DateFormatter::DateFormatter() : locale_(Locale::current()), timeZone_(TimeZone::current()) {}
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string format) {
    std::lock_guard lock(mutex_);
    format_ = std::move(format);
    formatter_.reset();
}

void DateFormatter::setDateStyle(Style style) {
    std::lock_guard lock(mutex_);
    dateStyle_ = style;
    formatter_.reset();
}

void DateFormatter::setTimeStyle(Style style) {
    std::lock_guard lock(mutex_);
    timeStyle_ = style;
    formatter_.reset();
}

void DateFormatter::setLocale(Locale locale) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(locale);
    formatter_.reset();
}

void DateFormatter::setTimeZone(TimeZone zone) {
    std::lock_guard lock(mutex_);
    timeZone_ = std::move(zone);
    formatter_.reset();
}

namespace {

std::unique_ptr<icu::DateFormat> makeFormat(const std::string& pattern, DateFormatter::Style dateStyle,
                                            DateFormatter::Style timeStyle, const Locale& locale, const TimeZone& zone) {
    std::unique_ptr<icu::DateFormat> format;
    auto icuLocale = icuSupport::locale(locale);
    if (!pattern.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icuSupport::unicode(pattern), icuLocale, status);
        if (U_FAILURE(status)) return nullptr;
    } else if (dateStyle != DateFormatter::Style::noStyle || timeStyle != DateFormatter::Style::noStyle) {
        format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icuLocale));
        if (!format) return nullptr;
    } else {
        return nullptr;
    }
    format->adoptTimeZone(icuSupport::timeZone(zone).release());
    format->setLenient(false);
    return format;
}

}  // namespace

std::string DateFormatter::string(Date date) const {
    std::lock_guard lock(mutex_);
    if (!formatter_)
        formatter_ = std::make_unique<Formatter>(Formatter{makeFormat(format_, dateStyle_, timeStyle_, locale_, timeZone_)});
    if (!formatter_->format) return {};
    icu::UnicodeString text;
    formatter_->format->format(icuSupport::split(date).milliseconds, text);
    return icuSupport::utf8(text);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    std::lock_guard lock(mutex_);
    if (!formatter_)
        formatter_ = std::make_unique<Formatter>(Formatter{makeFormat(format_, dateStyle_, timeStyle_, locale_, timeZone_)});
    if (!formatter_->format) return std::nullopt;
    auto unicodeText = icuSupport::unicode(text);
    icu::ParsePosition position(0);
    UDate milliseconds = formatter_->format->parse(unicodeText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length()) return std::nullopt;
    return icuSupport::join(milliseconds);
}

}  // namespace quoril
