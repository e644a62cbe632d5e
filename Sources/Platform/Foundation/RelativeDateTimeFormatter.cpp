#include "Platform/Foundation/RelativeDateTimeFormatter.hpp"

#include "Platform/Foundation/ICUSupport.hpp"

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>

namespace quoril {

std::string RelativeDateTimeFormatter::localizedString(Date date, Date relativeTo) const {
    UErrorCode status = U_ZERO_ERROR;
    auto locale = icuSupport::locale(locale_);
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icuSupport::timeZone(calendar_.timeZone()).release(), locale, status));
    if (U_FAILURE(status)) return {};
    calendar->setTime(icuSupport::split(relativeTo).milliseconds, status);
    const double target = icuSupport::split(date).milliseconds;

    const std::pair<UCalendarDateFields, URelativeDateTimeUnit> steps[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},     {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (auto [field, relativeUnit] : steps) {
        // fieldDifference moves the calendar on by the whole units it counts.
        std::int32_t difference = calendar->fieldDifference(target, field, status);
        if (U_FAILURE(status)) return {};
        if (difference != 0) {
            offset = difference;
            unit = relativeUnit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    return U_SUCCESS(status) ? icuSupport::utf8(text) : std::string();
}

}  // namespace quoril
