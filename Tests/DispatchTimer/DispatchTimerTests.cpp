#include "DispatchTimer/DispatchTimer.hpp"

#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace quoril {
namespace {

using namespace std::chrono_literals;
using Interval = DispatchTimeInterval;

// Holds posted work until the test runs it.
class ManualExecutor final : public Executor {
public:
    void post(Work work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    bool isCurrent() const override { return false; }
    std::size_t runAll() {
        std::size_t count = 0;
        while (true) {
            Work work;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return count;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
            ++count;
        }
    }

private:
    std::mutex mutex_;
    std::deque<Work> queue_;
};

class DispatchTimerTest : public ::testing::Test {
protected:
    // Moves time on and runs whatever fell due.
    void advance(Clock::Duration duration) {
        clock->advance(duration);
        executor->runAll();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(Clock::Instant(1000s));
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    int firings = 0;
    DispatchTimer::Block count = [this] { ++firings; };
};

TEST(DispatchTimerLeeway, IsATenthInTheNextFinerUnit) {
    struct Case {
        Interval interval;
        Interval leeway;
    };
    const Case cases[] = {
        {Interval::milliseconds(100), Interval::microseconds(10'000)},
        {Interval::seconds(2), Interval::milliseconds(200)},
        {Interval::nanoseconds(500), Interval::nanoseconds(0)},
        {Interval::microseconds(15), Interval::nanoseconds(1'500)},
        {Interval::microseconds(1), Interval::nanoseconds(100)},
        {Interval::seconds(0), Interval::never()},
        {Interval::milliseconds(-5), Interval::never()},
        {Interval::never(), Interval::never()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DispatchTimer::leeway(c.interval), c.leeway)
            << static_cast<int>(c.interval.unit) << " " << c.interval.count;
    }
}

TEST_F(DispatchTimerTest, OneShotFiresOnce) {
    Clock::Instant start = clock->now();
    auto timer = DispatchTimer::make(Interval::milliseconds(50), false, count, clock, executor);
    EXPECT_FALSE(timer->isRepeating());
    advance(49ms);
    EXPECT_EQ(firings, 0);
    advance(1ms);
    EXPECT_EQ(firings, 1);
    advance(1s);
    EXPECT_EQ(firings, 1);
    EXPECT_EQ(timer->nextDeadline(), start + 50ms);
    EXPECT_EQ(clock->pendingCount(), 0u);
}

TEST_F(DispatchTimerTest, RepeatingFiresEveryIntervalAndTracksTheNextDeadline) {
    auto timer = DispatchTimer::make(
        Interval::milliseconds(100), true,
        [this] {
            ++firings;
            clock->advance(30ms);  // the block takes a while
        },
        clock, executor);
    EXPECT_TRUE(timer->isRepeating());
    Clock::Instant start = clock->now();
    advance(100ms);
    EXPECT_EQ(firings, 1);
    // After the block returned (at start + 130ms), plus the interval.
    EXPECT_EQ(timer->nextDeadline(), start + 230ms);
    advance(70ms);  // the fixed rate keeps its slots: the next one is at start + 200ms
    EXPECT_EQ(firings, 2);
    // Slots missed meanwhile are dropped, not caught up.
    advance(1s);
    EXPECT_EQ(firings, 3);
    advance(100ms);
    EXPECT_EQ(firings, 4);
}

TEST_F(DispatchTimerTest, DeadlineInThePastFiresAtOnce) {
    auto timer = DispatchTimer::make(clock->now() - 5s, count, clock, executor);
    EXPECT_FALSE(timer->isRepeating());
    executor->runAll();
    EXPECT_EQ(firings, 1);
    advance(10s);
    EXPECT_EQ(firings, 1);
}

TEST_F(DispatchTimerTest, InvalidatedOrReleasedTimersDoNotFire) {
    auto invalidated = DispatchTimer::make(Interval::milliseconds(100), true, count, clock, executor);
    invalidated->invalidate();
    advance(1s);
    EXPECT_EQ(firings, 0);

    // A firing already handed to the executor does not start after invalidate().
    auto posted = DispatchTimer::make(Interval::milliseconds(100), true, count, clock, executor);
    clock->advance(100ms);
    posted->invalidate();
    executor->runAll();
    EXPECT_EQ(firings, 0);

    auto released = DispatchTimer::make(Interval::milliseconds(100), true, count, clock, executor);
    advance(100ms);
    EXPECT_EQ(firings, 1);
    released.reset();
    advance(1s);
    EXPECT_EQ(firings, 1);
}

}  // namespace
}  // namespace quoril
