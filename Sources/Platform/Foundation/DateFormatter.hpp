#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/TimeZone.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// Dates to texts and back with an ICU pattern ("yyyy-MM-dd HH:mm", Unicode TR 35) or with localized
// styles. A fixed format for machines takes the locale "en_US_POSIX". Parsing is strict: the whole text
// must match. Safe to share between threads.
class DateFormatter {
public:
    enum class Style { noStyle, shortStyle, mediumStyle, longStyle, fullStyle };

    // The current locale and time zone, no styles and no format (which writes the empty text).
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // A format, when set, wins over the styles.
    void setDateFormat(std::string format);
    void setDateStyle(Style style);
    void setTimeStyle(Style style);
    void setLocale(Locale locale);
    void setTimeZone(TimeZone zone);

    std::string string(Date date) const;
    std::optional<Date> date(std::string_view text) const;

private:
    struct Formatter;

    std::string format_;
    Style dateStyle_ = Style::noStyle;
    Style timeStyle_ = Style::noStyle;
    Locale locale_;
    TimeZone timeZone_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<Formatter> formatter_;  // built on first use after a change
};

}  // namespace quoril
