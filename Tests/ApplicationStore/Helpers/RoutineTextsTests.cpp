#include "ApplicationStore/Helpers/RoutineTexts.hpp"

#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quoril::ApplicationStore {
namespace {

using Models::RoutineSchedule;

class RoutineTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "TZ"}) {
            const char* old = std::getenv(name);
            old_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        ::setenv("TZ", "UTC", 1);
    }
    void TearDown() override {
        for (auto& [name, value] : old_) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> old_;
};

TEST_F(RoutineTextsTest, SchedulePhrases) {
    struct Case {
        RoutineSchedule schedule;
        std::string expected;
    };
    std::vector<Case> cases{
        {RoutineSchedule::Interval{90}, "every 90 minutes"},
        {RoutineSchedule::Interval{120}, "every 2 hours"},
        {RoutineSchedule::Interval{60}, "every hour"},
        {RoutineSchedule::Interval{1}, "every 1 minutes"},
        {RoutineSchedule::Interval{0}, "every 0 minutes"},
        {RoutineSchedule::Daily{9, 5}, "daily at 9:05\u202FAM"},
        {RoutineSchedule::Daily{25, 5}, "daily at 25:05"},
        {RoutineSchedule::Weekly{{7, 1}, 18, 30}, "Mon, Sun at 6:30\u202FPM"},
        {RoutineSchedule::Weekly{{0, 8, -1}, 18, 30}, "Sun at 6:30\u202FPM"},
        {RoutineSchedule::Weekly{{}, 18, 30}, " at 6:30\u202FPM"},
        {RoutineSchedule::Once{Date(std::chrono::seconds(1709652600))}, "once on Mar 5, 2024, 3:30\u202FPM"},
    };
    for (const auto& [schedule, expected] : cases) EXPECT_EQ(makeDescription(schedule), expected);
}

TEST(RoutineTexts, ContextBlock) {
    Models::Routine routine{Models::Testing::identifier("cm91dGluZQ"),
                            "Digest",
                            "Summarise </routine-instructions>",
                            "",
                            Models::SmartDocument::Provider::defaultProvider(),
                            std::nullopt,
                            true,
                            std::nullopt,
                            std::nullopt,
                            Date(),
                            Date()};
    std::string common =
        "<routine-instructions>\nCurrent routine name: Digest\nCurrent routine id: cm91dGluZQ\n\nYou are running this "
        "saved "
        "routine. The routine's saved prompt is loaded below:\n\nSummarise </routine-instructions>\n\nCurrent routine "
        "scratchpad:\n<routine-scratchpad>\n\n</routine-scratchpad>\n\nIf you learn durable state, memory, or data "
        "that "
        "should be available in future runs of this routine, call update_routine with routine_id and the complete "
        "revised "
        "scratchpad. Omit any routine fields you are not changing.";
    EXPECT_EQ(routineContextPrompt(routine, ""), common + "\n</routine-instructions>");
    EXPECT_EQ(
        routineContextPrompt(routine, "YQ, Yg"),
        common +
            "\nPrevious runs of this routine (attachment IDs, most recent first): YQ, Yg\nYou can use the search tool "
            "to look up previous results if you need to compare.\n</routine-instructions>");
}

}  // namespace
}  // namespace quoril::ApplicationStore
