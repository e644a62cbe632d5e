#include "ApplicationStore/Helpers/Formatter.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationClient/NotificationNames.hpp"
#include "ApplicationStore/Helpers/BoundedCache.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Foundation/DateFormatter.hpp"
#include "Platform/Foundation/ICUSupport.hpp"
#include "Platform/Foundation/RelativeDateTimeFormatter.hpp"
#include "Platform/Notification/NotificationCenter.hpp"
#include "Platform/Reactive/DropFirst.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <unicode/dtfmtsym.h>

#include <map>
#include <mutex>

namespace quoril::ApplicationStore {

namespace {

using namespace std::chrono_literals;

struct ComponentsHash {
    std::size_t operator()(const DateComponents& components) const noexcept {
        return Models::hashFields(
            components.era, components.year, components.month, components.day, components.hour, components.minute,
            components.second, components.nanosecond, components.weekday, components.weekOfYear,
            components.yearForWeekOfYear,
            components.timeZone ? std::optional(components.timeZone->identifier()) : std::nullopt);
    }
};

// Caches keep what screens ask again and again: a few screens of dates and days.
constexpr std::size_t relativeCacheCapacity = 1024;
constexpr std::size_t componentsCacheCapacity = 1024;
constexpr std::size_t dayCacheCapacity = 2048;

// The formatters and the calendar of one service value.
struct Formatters {
    explicit Formatters(bool calendarFollowsLocale) : calendar(Calendar::current()) {
        aiDate.setLocale(Locale("en_US"));
        aiDate.setTimeZone(TimeZone::current());
        aiDate.setDateStyle(DateFormatter::Style::fullStyle);
        relative.setCalendar(calendar);
        medium.setDateStyle(DateFormatter::Style::mediumStyle);
        month.setDateFormat("MMM");
        longStyle.setDateStyle(DateFormatter::Style::longStyle);
        if (calendarFollowsLocale) calendar.setLocale(Locale::current());
        longStyle.setTimeZone(calendar.timeZone());
        longStyle.setLocale(calendar.locale());
    }

    DateFormatter aiDate;
    RelativeDateTimeFormatter relative;
    DateFormatter medium;
    DateFormatter month;
    DateFormatter longStyle;
    Calendar calendar;
};

struct Cache {
    BoundedCache<std::int64_t, std::string> relative{relativeCacheCapacity};
    BoundedCache<DateComponents, std::string, ComponentsHash> components{componentsCacheCapacity};
    BoundedCache<std::string, std::string> days{dayCacheCapacity};
    // The clearing subscriptions, by name; they end with the cache.
    std::mutex mutex;
    std::map<std::string, AnyCancellable> subscriptions;
    // Observes the application's default center; removed with the cache.
    std::optional<NotificationObserverToken> dayChangeObserver;

    void removeAll() {
        relative.removeAllObjects();
        components.removeAllObjects();
        days.removeAllObjects();
    }
};

std::string relativeText(const Formatters& formatters, Date date, Date now) {
    auto interval = date - now;
    if (interval > -60s) interval = std::max(interval, decltype(interval)::zero());
    return formatters.relative.localizedString(now + interval, now);
}

std::string mediumText(const Formatters& formatters, const DateComponents& components) {
    auto date = formatters.calendar.date(components);
    return date ? formatters.medium.string(*date) : std::string();
}

std::string weekdayLetter(const Formatters& formatters, const Models::DayDate& day) {
    auto weekday = formatters.calendar.component(Calendar::Component::weekday, ApplicationClient::date(day));
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuSupport::locale(formatters.calendar.locale()), status);
    if (U_FAILURE(status)) return {};
    std::int32_t count = 0;
    const auto* letters =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list starts with an empty entry, so weekday 1 (Sunday) sits at index 1.
    if (weekday < 1 || weekday >= count) return {};
    return icuSupport::utf8(letters[weekday]);
}

std::string monthText(const Formatters& formatters, const Models::DayDate& day) {
    return formatters.month.string(ApplicationClient::date(day));
}

std::string dayDescription(const Formatters& formatters, const Models::DayDate& day) {
    auto parts = formatters.calendar.dateComponents(
        {Calendar::Component::year, Calendar::Component::month, Calendar::Component::day},
        ApplicationClient::date(day));
    DateComponents start;
    start.year = parts.year;
    start.month = parts.month;
    start.day = parts.day;
    auto date = formatters.calendar.date(start);
    return date ? formatters.longStyle.string(*date) : std::string();
}

Date systemNow() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

template <typename Compute>
std::string cachedDay(Cache& cache, std::string_view prefix, const Models::DayDate& day, Compute compute) {
    auto key = std::string(prefix) + day.stringValue();
    if (auto text = cache.days.object(key)) return *text;
    auto text = compute();
    cache.days.setObject(key, text);
    return text;
}

}  // namespace

Formatter Formatter::uncached(std::function<Date()> now) {
    auto formatters = std::make_shared<const Formatters>(true);
    Formatter formatter;
    formatter.aiProviderDate = [formatters](Date date) { return formatters->aiDate.string(date); };
    formatter.relativeDate = [formatters, now](Date date) { return relativeText(*formatters, date, now()); };
    formatter.dayMonthAndYear = [formatters](const DateComponents& components) {
        return mediumText(*formatters, components);
    };
    formatter.veryShortWeekdaySymbol = [formatters](const Models::DayDate& day) {
        return weekdayLetter(*formatters, day);
    };
    formatter.shortMonthSymbol = [formatters](const Models::DayDate& day) { return monthText(*formatters, day); };
    formatter.localizedDescription = [formatters](const Models::DayDate& day) {
        return dayDescription(*formatters, day);
    };
    return formatter;
}

Formatter Formatter::uncached() {
    return uncached(systemNow);
}

Formatter Formatter::production(const ApplicationClient::ApplicationClient& application,
                                std::shared_ptr<Scheduler> scheduler, std::function<Date()> now) {
    auto formatters = std::make_shared<const Formatters>(false);
    auto cache = std::shared_ptr<Cache>(new Cache(), [](Cache* cache) {
        if (cache->dayChangeObserver) NotificationCenter::defaultCenter()->removeObserver(*cache->dayChangeObserver);
        delete cache;
    });
    std::weak_ptr<Cache> weakCache = cache;
    {
        std::lock_guard lock(cache->mutex);
        if (application.addNotificationObserver) {
            cache->dayChangeObserver = application.addNotificationObserver(
                std::string(ApplicationClient::NotificationName::calendarDayChanged), nullptr,
                [weakCache](const auto&) {
                    if (auto cache = weakCache.lock()) cache->removeAll();
                });
        }
        if (application.isActivePublisher) {
            cache->subscriptions["isActivePublisher"] = application.isActivePublisher() | dropFirst(1) |
                                                        filter([](bool active) { return !active; }) |
                                                        sink([weakCache](bool) {
                                                            if (auto cache = weakCache.lock()) cache->removeAll();
                                                        });
        }
        cache->subscriptions["relativeDateTimer"] =
            scheduler->schedule(Scheduler::advanced(scheduler->now(), Scheduler::seconds(60)), Scheduler::seconds(60),
                                Scheduler::Stride::zero(), [weakCache] {
                                    if (auto cache = weakCache.lock()) cache->relative.removeAllObjects();
                                });
    }

    Formatter formatter;
    formatter.aiProviderDate = [formatters, cache](Date date) { return formatters->aiDate.string(date); };
    formatter.relativeDate = [formatters, cache, now](Date date) {
        auto key = date.time_since_epoch().count();
        if (auto text = cache->relative.object(key)) return *text;
        auto text = relativeText(*formatters, date, now());
        cache->relative.setObject(key, text);
        return text;
    };
    formatter.dayMonthAndYear = [formatters, cache](const DateComponents& components) {
        if (auto text = cache->components.object(components)) return *text;
        auto date = formatters->calendar.date(components);
        if (!date) return std::string();
        auto text = formatters->medium.string(*date);
        cache->components.setObject(components, text);
        return text;
    };
    formatter.veryShortWeekdaySymbol = [formatters, cache](const Models::DayDate& day) {
        return cachedDay(*cache, "veryShortWeekdaySymbol-", day, [&] { return weekdayLetter(*formatters, day); });
    };
    formatter.shortMonthSymbol = [formatters, cache](const Models::DayDate& day) {
        return cachedDay(*cache, "shortMonthSymbol-", day, [&] { return monthText(*formatters, day); });
    };
    formatter.localizedDescription = [formatters, cache](const Models::DayDate& day) {
        return cachedDay(*cache, "localizedDayDescription-", day, [&] { return dayDescription(*formatters, day); });
    };
    return formatter;
}

Formatter Formatter::production(const ApplicationClient::ApplicationClient& application) {
    return production(application, ExecutorScheduler::make(mainExecutor()), systemNow);
}

}  // namespace quoril::ApplicationStore
