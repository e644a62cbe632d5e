#include "ApplicationStore/Processes/ApplicationProcess.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"

#include "../Workflows/WorkflowTestSupport.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;

// Every draw is a whole number of milliseconds within 500...1500 ms, and draws differ.
TEST(ProcessStartDelay, DrawsWholeMillisecondsFrom500To1500) {
    std::vector<std::chrono::milliseconds> draws;
    for (int i = 0; i < 200; ++i) draws.push_back(randomStartDelayDuration());
    for (auto draw : draws) {
        EXPECT_GE(draw, 500ms);
        EXPECT_LE(draw, 1500ms);
    }
    EXPECT_NE(std::count(draws.begin(), draws.end(), draws.front()), static_cast<std::ptrdiff_t>(draws.size()));
}

// With the delay switch on, the wait ends exactly at its drawn deadline on the clock, not a nanosecond before;
// a cancelled wait ends quietly.
TEST(ProcessStartDelay, TheDelaySwitchWaitsOnTheClockAndACancellationIsSwallowed) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto wait = processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false},
                                  [clock] { return randomStartDelay(clock); }, RunningState::noop());
    std::atomic<bool> done = false;
    auto task = startTask([wait, &done]() -> Task<void> {
        auto waiting = wait();
        co_await std::move(waiting);
        done = true;
    });
    ASSERT_TRUE(clock->waitForPending(1));
    const auto deadline = *clock->nextDeadline();
    EXPECT_GE(deadline - start, 500ms);
    EXPECT_LE(deadline - start, 1500ms);
    clock->advanceTo(deadline - 1ns);
    EXPECT_FALSE(done);
    clock->advanceTo(deadline);
    EXPECT_EQ(testing::outcomeOf(task), "no value");
    EXPECT_TRUE(done);

    auto cancelled = startTask([wait] { return wait(); });
    ASSERT_TRUE(clock->waitForPending(1));
    cancelled.cancel();
    EXPECT_EQ(testing::outcomeOf(cancelled), "no value");
}

class ProcessStartDelayWithDatabase : public Testing::WorkflowFixture {};

// With only the initial-sync switch on there is no sleep, and the wait lasts until the sync is recorded.
TEST_F(ProcessStartDelayWithDatabase, TheInitialSyncSwitchWaitsForTheRecordedSync) {
    auto runningState = RunningState::production(database);
    std::atomic<int> delays = 0;
    auto wait = processStartDelay({.waitsForStartDelay = false, .waitsForInitialSync = true},
                                  [&delays]() -> Task<void> {
                                      ++delays;
                                      co_return;
                                  },
                                  runningState);
    std::atomic<bool> done = false;
    auto task = startTask([wait, &done]() -> Task<void> {
        auto waiting = wait();
        co_await std::move(waiting);
        done = true;
    });
    EXPECT_FALSE(done);
    runningState.setInitialSyncCompleted(true);
    EXPECT_EQ(testing::outcomeOf(task), "no value");
    EXPECT_TRUE(done);
    EXPECT_EQ(delays, 0);
}

// The application process starts as soon as the application is active and a registered user is signed in,
// hands on each day once, and follows a fresh day stream after a stop and a new start.
TEST(ApplicationProcess, HandsOnEachDayWhileRunningAndFollowsAFreshStreamAfterARestart) {
    auto [activity, active] = AsyncStream<bool>::makeStream();
    struct Days {
        std::mutex mutex;
        std::vector<AsyncStream<Models::DayDate>::Continuation> streams;
        std::vector<Models::DayDate> seen;
    };
    auto days = std::make_shared<Days>();
    auto application = ApplicationClient::ApplicationClient::alwaysActive();
    application.isActive = [activity = activity] { return activity; };
    application.today = [days] {
        auto [stream, continuation] = AsyncStream<Models::DayDate>::makeStream();
        std::lock_guard lock(days->mutex);
        days->streams.push_back(continuation);
        return stream;
    };
    const auto streams = [days] {
        std::lock_guard lock(days->mutex);
        return days->streams;
    };
    const auto seen = [days] {
        std::lock_guard lock(days->mutex);
        return days->seen;
    };
    auto authentication = Authentication::Authentication::temporary();
    auto process = ApplicationProcess::make(application, authentication, [days](Models::DayDate day) {
        std::lock_guard lock(days->mutex);
        days->seen.push_back(day);
    });

    const Models::CurrentUser user = Testing::accountUser();
    authentication.setCurrentUser(*user.account(), user.device());
    active.yield(true);
    ASSERT_TRUE(testing::eventually([&] { return streams().size() == 1; }));
    streams()[0].yield({2026, 12, 17});
    ASSERT_TRUE(testing::eventually([&] { return seen().size() == 1; }));
    EXPECT_EQ(seen()[0], (Models::DayDate{2026, 12, 17}));

    active.yield(false);
    ASSERT_TRUE(
        testing::eventually([&] { return process->state()->status().kind == ProcessState::StatusKind::waitingForIsActive; }));
    active.yield(true);
    ASSERT_TRUE(testing::eventually([&] { return streams().size() == 2; }));
    streams()[1].yield({2026, 12, 18});
    ASSERT_TRUE(testing::eventually([&] { return seen().size() == 2; }));
    EXPECT_EQ(seen()[1], (Models::DayDate{2026, 12, 18}));
    EXPECT_EQ(process->state()->status().kind, ProcessState::StatusKind::activeAndSignedIn);
}

}  // namespace
}  // namespace quoril::ApplicationStore
