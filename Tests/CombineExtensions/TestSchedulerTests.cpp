#include "CombineExtensions/TestScheduler.hpp"

#include "Platform/Foundation/Date.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quoril::CombineExtensions {
namespace {

using namespace std::chrono_literals;
using Time = Scheduler::Time;

// What ran, and what the scheduler's clock read while it ran.
struct Ran {
    std::string name;
    Time now;
    friend bool operator==(const Ran&, const Ran&) = default;
};

class TestSchedulerTest : public ::testing::Test {
protected:
    Scheduler::Action note(std::string name) {
        return [this, name] { runs.push_back(Ran{name, scheduler->now()}); };
    }
    Time at(Scheduler::Stride offset) const { return start + offset; }

    std::shared_ptr<TestScheduler> scheduler = TestScheduler::dispatchQueueTest();
    const Time start = scheduler->now();
    std::vector<Ran> runs;
};

TEST(TestSchedulerFactories, StartAtOneNanosecondOrAtTheUnixEpoch) {
    EXPECT_EQ(TestScheduler::dispatchQueueTest()->now().time_since_epoch(), 1ns);
    for (const auto& scheduler : {TestScheduler::operationQueueTest(), TestScheduler::runLoopTest()}) {
        EXPECT_EQ(Date(scheduler->now().time_since_epoch()), Date(std::chrono::sys_days(1970y / 1 / 1)));
    }
    EXPECT_EQ(TestScheduler::dispatchQueueTest()->minimumTolerance(), 0ns);

    auto first = TestScheduler::dispatchQueueTest();
    auto second = TestScheduler::dispatchQueueTest();
    first->advance(5s);
    EXPECT_EQ(second->now().time_since_epoch(), 1ns);
}

TEST_F(TestSchedulerTest, SchedulingRunsNothingAndANegativeStrideRunsNothing) {
    scheduler->schedule(note("now"));
    scheduler->schedule(at(-1s), 0ns, note("past"));
    EXPECT_TRUE(runs.empty());

    scheduler->advance(-1s);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(scheduler->now(), start);

    // A zero stride runs everything dated at or before now, in date order; the past action sees its own date.
    scheduler->advance(0s);
    EXPECT_EQ(runs, (std::vector<Ran>{{"past", at(-1s)}, {"now", start}}));
    EXPECT_EQ(scheduler->now(), start);
}

TEST_F(TestSchedulerTest, RunsInDateThenScheduleOrderWithTheClockAtEachDate) {
    scheduler->schedule(at(2s), 0ns, note("b at 2"));
    scheduler->schedule(at(1s), 0ns, note("a at 1"));
    scheduler->schedule(at(2s), 0ns, note("c at 2"));
    scheduler->schedule(at(9s), 0ns, note("late"));

    scheduler->advance(5s);
    EXPECT_EQ(runs, (std::vector<Ran>{{"a at 1", at(1s)}, {"b at 2", at(2s)}, {"c at 2", at(2s)}}));
    EXPECT_EQ(scheduler->now(), at(5s));

    // Scheduled in the past during an advance: runs at the next advance with its own date, then the clock
    // goes on to the target.
    runs.clear();
    scheduler->schedule(at(3s), 0ns, note("behind"));
    scheduler->advance(0s);
    EXPECT_EQ(runs, (std::vector<Ran>{{"behind", at(3s)}}));
    EXPECT_EQ(scheduler->now(), at(5s));
}

TEST_F(TestSchedulerTest, WorkScheduledByAnActionRunsInTheSameAdvanceAfterItsDate) {
    scheduler->schedule(at(1s), 0ns, [this] {
        note("first")();
        scheduler->schedule(note("follow-up"));
        scheduler->schedule(at(1500ms), 0ns, note("later"));
    });
    scheduler->schedule(at(1s), 0ns, note("second"));
    scheduler->advance(2s);
    EXPECT_EQ(runs,
              (std::vector<Ran>{{"first", at(1s)}, {"second", at(1s)}, {"follow-up", at(1s)}, {"later", at(1500ms)}}));
}

TEST_F(TestSchedulerTest, AnActionMayAdvanceTheSchedulerPastTheTarget) {
    scheduler->schedule(at(1s), 0ns, [this] { scheduler->advance(10s); });
    scheduler->schedule(at(5s), 0ns, note("inner"));
    scheduler->advance(2s);
    EXPECT_EQ(runs, (std::vector<Ran>{{"inner", at(5s)}}));
    EXPECT_EQ(scheduler->now(), at(11s));
}

TEST_F(TestSchedulerTest, RepeatingScheduleRunsFromItsOwnDatesAndKeepsItsPlace) {
    auto token = scheduler->schedule(at(1s), 1s, 0ns, note("tick"));
    scheduler->schedule(at(2s), 0ns, note("one-shot at 2"));

    scheduler->advance(3500ms);
    EXPECT_EQ(runs,
              (std::vector<Ran>{{"tick", at(1s)}, {"tick", at(2s)}, {"one-shot at 2", at(2s)}, {"tick", at(3s)}}));

    runs.clear();
    scheduler->advance(500ms);
    EXPECT_EQ(runs, (std::vector<Ran>{{"tick", at(4s)}}));

    runs.clear();
    token.cancel();
    scheduler->advance(10s);
    EXPECT_TRUE(runs.empty());
}

TEST_F(TestSchedulerTest, ReleasingOrCancellingFromInsideEndsARepeatingSchedule) {
    std::optional<AnyCancellable> released = scheduler->schedule(at(1s), 1s, 0ns, note("released"));
    released.reset();

    AnyCancellable self;
    int ticks = 0;
    self = scheduler->schedule(at(1s), 1s, 0ns, [&] {
        if (++ticks == 2) self.cancel();
    });
    scheduler->advance(10s);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(ticks, 2);
}

TEST_F(TestSchedulerTest, ANonPositiveIntervalRunsOnce) {
    auto zero = scheduler->schedule(at(1s), 0s, 0ns, note("zero"));
    auto negative = scheduler->schedule(at(1s), -1s, 0ns, note("negative"));
    scheduler->run();
    EXPECT_EQ(runs, (std::vector<Ran>{{"zero", at(1s)}, {"negative", at(1s)}}));
}

TEST_F(TestSchedulerTest, RunGoesOnUntilNothingIsQueued) {
    scheduler->schedule(at(7s), 0ns, note("last"));
    scheduler->schedule(at(3s), 0ns, note("first"));
    scheduler->schedule(at(-2s), 0ns, note("past"));
    scheduler->run();
    EXPECT_EQ(runs, (std::vector<Ran>{{"past", at(-2s)}, {"first", at(3s)}, {"last", at(7s)}}));
    EXPECT_EQ(scheduler->now(), at(7s));

    AnyCancellable token;
    int ticks = 0;
    token = scheduler->schedule(at(8s), 1s, 0ns, [&] {
        if (++ticks == 5) token.cancel();
    });
    scheduler->run();
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(scheduler->now(), at(12s));
}

}  // namespace
}  // namespace quoril::CombineExtensions
