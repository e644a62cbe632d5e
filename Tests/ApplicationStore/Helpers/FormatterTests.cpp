#include "ApplicationStore/Helpers/Formatter.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationClient/NotificationNames.hpp"
#include "Platform/Notification/NotificationCenter.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/VirtualScheduler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// Sets the process's locale and time zone for one test.
class Environment {
public:
    Environment(const char* locale, const char* zone) {
        remember("LC_ALL", locale);
        remember("TZ", zone);
        ApplicationClient::resetLocalTimeZoneCalendar();
    }
    ~Environment() {
        for (auto& [name, value] : old_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        ApplicationClient::resetLocalTimeZoneCalendar();
    }

private:
    void remember(const char* name, const char* value) {
        const char* old = std::getenv(name);
        old_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value, 1);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> old_;
};

// 2024-03-05 15:30:00 UTC, a Tuesday.
const Date fixedNow = Date(std::chrono::seconds(1709652600));

TEST(Formatter, TextsInTwoLocalesAndZones) {
    struct Case {
        const char* locale;
        const char* zone;
        std::string aiDate;
        std::string twoMinutesAgo;
        std::string medium;
        std::string weekday;
        std::string month;
        std::string longDay;
    };
    for (const auto& row : std::initializer_list<Case>{
             {"en_US.UTF-8", "America/New_York", "Tuesday, March 5, 2024", "2 minutes ago", "Mar 5, 2024", "T", "Mar",
              "March 5, 2024"},
             {"de_DE.UTF-8", "Asia/Tokyo", "Wednesday, March 6, 2024", "vor 2 Minuten", "05.03.2024", "D", "März",
              "5. März 2024"},
         }) {
        Environment environment(row.locale, row.zone);
        auto formatter = Formatter::uncached([] { return fixedNow; });
        EXPECT_EQ(formatter.aiProviderDate(fixedNow), row.aiDate) << row.locale;
        EXPECT_EQ(formatter.relativeDate(fixedNow - 120s), row.twoMinutesAgo);
        // Less than a minute ago reads as the present moment, as does the future's zero.
        EXPECT_EQ(formatter.relativeDate(fixedNow - 30s), formatter.relativeDate(fixedNow));
        EXPECT_NE(formatter.relativeDate(fixedNow + 180s), formatter.relativeDate(fixedNow));
        DateComponents components;
        components.year = 2024;
        components.month = 3;
        components.day = 5;
        EXPECT_EQ(formatter.dayMonthAndYear(components), row.medium);
        Models::DayDate day{2024, 3, 5};
        EXPECT_EQ(formatter.veryShortWeekdaySymbol(day), row.weekday);
        EXPECT_EQ(formatter.shortMonthSymbol(day), row.month);
        EXPECT_EQ(formatter.localizedDescription(day), row.longDay);
    }
}

TEST(Formatter, ProductionCachesAndClearsOnVirtualTime) {
    Environment environment("en_US.UTF-8", "Europe/London");
    auto scheduler = testing::VirtualScheduler::make();
    Date now = fixedNow;
    auto active = CurrentValueSubject<bool, Never>::make(true);
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.isActivePublisher = [active] { return eraseToAnyPublisher(active); };
    // The process's notification center, as the desktop client has it.
    application.addNotificationObserver = [](std::optional<std::string> name, const void* object,
                                             NotificationCenter::Handler handler) {
        return NotificationCenter::defaultCenter()->addObserver(std::move(name), object, nullptr, std::move(handler));
    };
    application.postNotification = [](std::string name, const void* object, std::any userInfo) {
        NotificationCenter::defaultCenter()->post(Notification{std::move(name), object, std::move(userInfo)});
    };
    auto formatter = Formatter::production(application, scheduler, [&] { return now; });

    auto date = fixedNow - 120s;
    EXPECT_EQ(formatter.relativeDate(date), "2 minutes ago");
    now += 5min;
    EXPECT_EQ(formatter.relativeDate(date), "2 minutes ago");  // cached
    scheduler->advance(59s);
    EXPECT_EQ(formatter.relativeDate(date), "2 minutes ago");
    scheduler->advance(1s);
    EXPECT_EQ(formatter.relativeDate(date), "7 minutes ago");  // the minute's clearing

    now += 5min;
    active->send(true);
    EXPECT_EQ(formatter.relativeDate(date), "7 minutes ago");
    active->send(false);  // the application stopped being active
    EXPECT_EQ(formatter.relativeDate(date), "12 minutes ago");

    now += 5min;
    application.postNotification(std::string(ApplicationClient::NotificationName::calendarDayChanged), nullptr, {});
    EXPECT_EQ(formatter.relativeDate(date), "17 minutes ago");

    DateComponents valid;
    valid.year = 2024;
    valid.month = 3;
    valid.day = 5;
    EXPECT_EQ(formatter.dayMonthAndYear(valid), "Mar 5, 2024");
    EXPECT_EQ(formatter.dayMonthAndYear(valid), "Mar 5, 2024");
    EXPECT_EQ(formatter.veryShortWeekdaySymbol({2024, 3, 5}), "T");
    EXPECT_EQ(formatter.localizedDescription({2024, 3, 5}), "March 5, 2024");
}

}  // namespace
}  // namespace quoril::ApplicationStore
