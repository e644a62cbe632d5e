#include "Platform/Async/Actor.hpp"
#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;

Task<void> record(std::vector<std::string>& log, std::string entry) {
    log.push_back(std::move(entry));
    co_return;
}

// Reads through a plain pointer after a sleep: only the caller keeps what it points to alive.
Task<int> readAfterSleeping(const int* value, std::shared_ptr<VirtualClock> clock) {
    Task<void> sleeping = Task<>::sleep(1h, clock);
    co_await std::move(sleeping);
    co_return *value;
}

// The arguments a task is started with stay held until the task ends, also where the callable takes them by
// value and returns a task that only points at them.
TEST(StartTask, TheArgumentsAreHeldUntilTheTaskEnds) {
    auto clock = std::make_shared<VirtualClock>();
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watched = held;
    auto handle = startTask(
        [](std::shared_ptr<int> value, std::shared_ptr<VirtualClock> clock) {
            return readAfterSleeping(value.get(), std::move(clock));
        },
        std::move(held), clock);
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_FALSE(watched.expired());
    clock->advance(1h);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(handle)), 7);
}

TEST(TaskCancellation, CancellingSetsTheFlagAndEndsASleepWithCancellationError) {
    auto clock = std::make_shared<VirtualClock>();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock) -> Task<std::string> {
            std::string log = Task<>::isCancelled() ? "cancelled-early " : "";
            try {
                co_await Task<>::sleep(1h, clock);
                log += "slept ";
            } catch (const CancellationError&) {
                log += "woken ";
            }
            try {
                Task<>::checkCancellation();
            } catch (const CancellationError&) {
                log += "check-throws ";
            }
            log += Task<>::isCancelled() ? "flag" : "no-flag";
            co_return log;
        },
        clock);
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_FALSE(handle.isCancelled());
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(handle)), "woken check-throws flag");
    EXPECT_EQ(clock->pendingCount(), 0u);  // the sleep's timer went with it
    EXPECT_FALSE(Task<>::isCancelled());   // outside any task
}

TEST(TaskCancellation, HandlerRunsSynchronouslyOnTheCancellingThread) {
    struct Seen {
        std::atomic<bool> ran{false};
        std::thread::id thread;
    };
    auto seen = std::make_shared<Seen>();
    auto clock = std::make_shared<VirtualClock>();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock, std::shared_ptr<Seen> seen) -> Task<bool> {
            auto onCancel = [seen] {
                seen->thread = std::this_thread::get_id();
                seen->ran = true;
            };
            auto guarded = withTaskCancellationHandler(Task<>::sleep(1h, clock), onCancel);
            try {
                co_await std::move(guarded);
            } catch (const CancellationError&) {
                co_return true;
            }
            co_return false;
        },
        clock, seen);
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_FALSE(seen->ran);

    bool ranBeforeCancelReturned = false;
    std::thread::id cancellingThread;
    std::thread canceller([&] {
        cancellingThread = std::this_thread::get_id();
        handle.cancel();
        ranBeforeCancelReturned = seen->ran;
    });
    canceller.join();
    EXPECT_TRUE(ranBeforeCancelReturned);
    EXPECT_EQ(seen->thread, cancellingThread);
    EXPECT_TRUE(MainLoop::runUntilComplete(valueOf(handle)));
}

// The operation sees the flag and ends while the cancelling thread is still busy with a handler registered
// after this one: the guarded call must not return before this handler has run too.
TEST(TaskCancellation, HandlerHasRunWhenAnOperationThatSawTheFlagReturns) {
    struct Shared {
        std::atomic<bool> ready{false};
        std::atomic<bool> leaving{false};
        std::atomic<bool> handlerRan{false};
        // Registered inside the operation and kept past it: runs first, and holds the canceller until the
        // operation is on its way out.
        std::optional<std::stop_callback<std::function<void()>>> later;
    };
    auto shared = std::make_shared<Shared>();
    auto spinUntil = [](const std::atomic<bool>& flag) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!flag.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    };
    auto handle = startTask(
        [](std::shared_ptr<Shared> shared, decltype(spinUntil) spinUntil) -> Task<bool> {
            auto operation = [](std::shared_ptr<Shared> shared, decltype(spinUntil) spinUntil) -> Task<void> {
                std::function<void()> holdCanceller = [shared, spinUntil] { spinUntil(shared->leaving); };
                shared->later.emplace(detail::currentTask()->stopSource.get_token(), holdCanceller);
                shared->ready = true;
                while (!Task<>::isCancelled()) std::this_thread::yield();
                shared->leaving = true;
                co_return;
            };
            auto onCancel = [shared] { shared->handlerRan = true; };
            auto guarded = withTaskCancellationHandler(operation(shared, spinUntil), onCancel);
            co_await std::move(guarded);
            co_return shared->handlerRan.load();
        },
        shared, spinUntil);
    spinUntil(shared->ready);
    handle.cancel();
    EXPECT_TRUE(shared->handlerRan);
    EXPECT_TRUE(MainLoop::runUntilComplete(valueOf(handle)));
    shared->later.reset();
}

TEST(TaskCancellation, HandlerRunsAtOnceWhenTheTaskIsAlreadyCancelled) {
    auto clock = std::make_shared<VirtualClock>();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock) -> Task<std::vector<std::string>> {
            try {
                co_await Task<>::sleep(1h, clock);
            } catch (const CancellationError&) {
            }
            std::vector<std::string> log;
            auto onCancel = [&log] { log.push_back("handler"); };
            auto guarded = withTaskCancellationHandler(record(log, "operation"), onCancel);
            co_await std::move(guarded);
            co_return log;
        },
        clock);
    ASSERT_TRUE(clock->waitForPending(1));
    handle.cancel();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(handle)), (std::vector<std::string>{"handler", "operation"}));
}

TEST(Continuation, ResumedFromAnotherThreadWakesTheWaiterOnItsExecutor) {
    auto outcome = MainLoop::runUntilComplete([]() -> Task<std::string> {
        co_await hopTo(mainExecutor());
        std::thread resumer;
        auto resumeOnThread = [&resumer](CheckedContinuation<int> continuation) {
            resumer = std::thread([continuation] { continuation.resume(42); });
        };
        auto value = co_await withCheckedContinuation<int>(resumeOnThread);
        resumer.join();
        std::string log = std::to_string(value) + (mainExecutor()->isCurrent() ? " on-main" : " elsewhere");

        auto failOnThread = [&resumer](CheckedThrowingContinuation<void> continuation) {
            resumer =
                std::thread([continuation] { continuation.resumeThrowing(std::make_exception_ptr(TimeoutError())); });
        };
        try {
            co_await withCheckedThrowingContinuation<void>(failOnThread);
        } catch (const TimeoutError&) {
            log += " threw";
        }
        resumer.join();
        log += mainExecutor()->isCurrent() ? " on-main" : " elsewhere";

        // Resumed from work on the waiter's own executor: the waiter still waits for that call to return.
        auto returned = std::make_shared<bool>(false);
        auto resumeFromMain = [returned](CheckedContinuation<int> continuation) {
            mainExecutor()->post([continuation, returned] {
                continuation.resume(7);
                *returned = true;
            });
        };
        auto second = co_await withCheckedContinuation<int>(resumeFromMain);
        log += " " + std::to_string(second) + (*returned ? " after-resumer" : " inside-resumer");
        co_return log;
    }());
    EXPECT_EQ(outcome, "42 on-main threw on-main 7 after-resumer");
}

#ifndef NDEBUG
Task<int> resumeTwice() {
    auto twice = [](CheckedContinuation<int> continuation) {
        continuation.resume(1);
        continuation.resume(2);
    };
    auto value = co_await withCheckedContinuation<int>(twice);
    co_return value;
}

TEST(ContinuationDeathTest, ResumingTwiceStopsTheProcessInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MainLoop::runUntilComplete(resumeTwice()), "Continuation resumed more than once");
}
#endif

Task<int> ready(int value) {
    co_return value;
}

Task<long> sumOfReady(int count) {
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        auto value = co_await ready(i);
        sum += value;
    }
    co_return sum;
}

Task<int> chain(int depth) {
    if (depth == 0) co_return 0;
    auto below = co_await chain(depth - 1);
    co_return below + 1;
}

TEST(Task, MillionFinishedAwaitsAndDeepChainsKeepTheStackFlat) {
    EXPECT_EQ(MainLoop::runUntilComplete(sumOfReady(1'000'000)), 499'999'500'000L);
    EXPECT_EQ(MainLoop::runUntilComplete(chain(200'000)), 200'000);
}

TEST(Task, SleepEndsWhenTheClockReachesTheDeadline) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock) -> Task<Clock::Instant> {
            co_await Task<>::sleep(5s, clock);
            co_return clock->now();
        },
        clock);
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(4s);
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(1s);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(handle)), start + 5s);
}

TEST(Task, SleepForAHugeDurationWaitsUntilCancelled) {
    auto clock = std::make_shared<VirtualClock>();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock) -> Task<bool> {
            try {
                co_await Task<>::sleep(Clock::Duration::max(), clock);
            } catch (const CancellationError&) {
                co_return true;
            }
            co_return false;
        },
        clock);
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(24h * 365 * 100);
    EXPECT_EQ(clock->pendingCount(), 1u);
    handle.cancel();
    EXPECT_TRUE(MainLoop::runUntilComplete(valueOf(handle)));
}

TEST(Task, YieldLetsQueuedWorkRunFirst) {
    auto log = MainLoop::runUntilComplete([]() -> Task<std::string> {
        co_await hopTo(mainExecutor());
        auto log = std::make_shared<std::string>("start");
        mainExecutor()->post([log] { *log += " queued"; });
        co_await Task<>::yield();
        *log += " resumed";
        co_return *log;
    }());
    EXPECT_EQ(log, "start queued resumed");
}

TEST(TaskHandle, ValueRethrowsResultCarriesTheErrorAndLateAwaitersGetTheOutcome) {
    auto succeeding = startTask([]() -> Task<int> { co_return 7; });
    auto failing = startTask([]() -> Task<int> {
        throw TimeoutError();
        co_return 0;
    });
    auto log = MainLoop::runUntilComplete([](TaskHandle<int> succeeding, TaskHandle<int> failing) -> Task<std::string> {
        auto first = co_await succeeding.value();
        auto again = co_await succeeding.value();
        auto result = co_await failing.result();
        std::string log = std::to_string(first + again) + (isTimeout(result.error()) ? " timeout" : " other");
        try {
            auto value = co_await failing.value();
            log += " value " + std::to_string(value);
        } catch (const TimeoutError&) {
            log += " rethrown";
        }
        co_return log;
    }(succeeding, failing));
    EXPECT_EQ(log, "14 timeout rethrown");
    EXPECT_THROW(MainLoop::runUntilComplete(valueOf(failing)), TimeoutError);
}

TEST(TaskHandle, PriorityIsInheritedByStartedTasksButNotByDetachedOnes) {
    auto priorities = MainLoop::runUntilComplete(valueOf(startTask(TaskPriority::high, []() -> Task<std::string> {
        auto inherited = startTask([]() -> Task<TaskPriority> { co_return Task<>::currentPriority(); });
        auto detached = startDetachedTask([]() -> Task<TaskPriority> { co_return Task<>::currentPriority(); });
        auto own = co_await inherited.value();
        auto other = co_await detached.value();
        co_return std::to_string(static_cast<int>(own)) + " " + std::to_string(static_cast<int>(other));
    })));
    EXPECT_EQ(priorities, "25 21");
}

class Counter final : public Actor {
public:
    Counter() : Actor("app.velmora.tests.counter") {}

    Task<int> increment() {
        co_await hopTo(executor());
        if (!executor()->isCurrent()) co_return -1;
        co_return ++count_;
    }

private:
    int count_ = 0;
};

TEST(Actor, MethodsRunOnTheActorsQueueAndReturnToTheCallersExecutor) {
    auto counter = std::make_shared<Counter>();
    std::vector<TaskHandle<bool>> workers;
    for (int w = 0; w < 8; ++w) {
        workers.push_back(startTask(
            [](std::shared_ptr<Counter> counter) -> Task<bool> {
                bool allOnQueue = true;
                for (int i = 0; i < 500; ++i) {
                    auto count = co_await counter->increment();
                    allOnQueue = allOnQueue && count > 0 && !counter->executor()->isCurrent();
                }
                co_return allOnQueue;
            },
            counter));
    }
    for (auto& worker : workers) EXPECT_TRUE(MainLoop::runUntilComplete(valueOf(worker)));

    auto after = MainLoop::runUntilComplete([](std::shared_ptr<Counter> counter) -> Task<std::string> {
        co_await hopTo(mainExecutor());
        auto count = co_await counter->increment();
        co_return std::to_string(count) + (mainExecutor()->isCurrent() ? " back-on-main" : " elsewhere");
    }(counter));
    EXPECT_EQ(after, "4001 back-on-main");
}

}  // namespace
}  // namespace quoril
