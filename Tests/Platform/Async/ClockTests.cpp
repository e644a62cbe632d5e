#include "Platform/Async/Clock.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousClock, ReadsBootTime) {
    timespec before{};
    clock_gettime(CLOCK_BOOTTIME, &before);
    auto now = ContinuousClock::now().time_since_epoch();
    timespec after{};
    clock_gettime(CLOCK_BOOTTIME, &after);
    EXPECT_GE(now, std::chrono::seconds(before.tv_sec) + std::chrono::nanoseconds(before.tv_nsec));
    EXPECT_LE(now, std::chrono::seconds(after.tv_sec) + std::chrono::nanoseconds(after.tv_nsec));
}

TEST(TimerService, PostsDueWorkToTheTargetExecutorInDeadlineOrder) {
    auto start = ContinuousClock::now();
    std::vector<std::string> fired;
    bool onMain = true;
    auto record = [&](std::string name) {
        return [&, name] {
            onMain = onMain && mainExecutor()->isCurrent();
            fired.push_back(name);
            if (fired.size() == 3) MainLoop::stop();
        };
    };
    TimerService::schedule(start - 1s, mainExecutor(), record("past"));
    TimerService::schedule(start + 80ms, mainExecutor(), record("late"));
    TimerService::schedule(start + 40ms, mainExecutor(), record("early"));
    MainLoop::run();
    EXPECT_EQ(fired, (std::vector<std::string>{"past", "early", "late"}));
    EXPECT_TRUE(onMain);
    EXPECT_GE(ContinuousClock::now() - start, 80ms);
}

TEST(TimerService, CancelledTimerDropsItsWorkAtOnce) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    auto token = TimerService::schedule(ContinuousClock::now() + 1h, mainExecutor(), [&ran, held] { ran = true; });
    held.reset();
    token.cancel();
    token.cancel();
    // Release happens on the timer thread; a short cross-thread handoff.
    for (int i = 0; i < 10000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(MainLoop::drain(), 0u);
    EXPECT_FALSE(ran);
}

TEST(VirtualClock, AdvancingPostsDueWorkInDeadlineThenSchedulingOrder) {
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<int> fired;
    auto record = [&](int n) { return [&fired, n] { fired.push_back(n); }; };
    clock.schedule(start + 3s, mainExecutor(), record(3));
    clock.schedule(start + 1s, mainExecutor(), record(1));
    clock.schedule(start + 1s, mainExecutor(), record(2));
    auto cancelled = clock.schedule(start + 2s, mainExecutor(), record(99));
    clock.schedule(start + 10s, mainExecutor(), record(10));
    EXPECT_EQ(clock.pendingCount(), 5u);

    cancelled.cancel();
    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), start + 1500ms);
    EXPECT_TRUE(fired.empty());  // posted, not run inside advance
    MainLoop::drain();
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));

    clock.advanceTo(start + 5s);
    clock.schedule(start, mainExecutor(), record(0));  // already due: posted at once
    MainLoop::drain();
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(clock.now(), start + 5s);
}

TEST(VirtualClock, WaitsForATimerScheduledOnAnotherThread) {
    VirtualClock clock;
    std::thread scheduler([&] { clock.schedule(clock.now() + 1s, mainExecutor(), [] {}); });
    EXPECT_TRUE(clock.waitForPending(1));
    scheduler.join();
    clock.advance(1s);
    EXPECT_EQ(MainLoop::drain(), 1u);
}

}  // namespace
}  // namespace quoril
