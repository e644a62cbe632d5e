#include "AsyncExtensions/AsyncThrowingFuture.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::outcomeOf;
using testing::startOnMain;
using Future = AsyncThrowingFuture<int>;

Task<int> readValue(std::shared_ptr<Future> future) {
    auto value = co_await future->value();
    co_return value;
}

// Starts a reader of the future on the main executor and runs it until it waits (or has its outcome).
TaskHandle<int> startWaiter(std::shared_ptr<Future> future) {
    auto waiter = startOnMain(readValue, std::move(future));
    MainLoop::drain();
    return waiter;
}

std::exception_ptr boom() {
    return std::make_exception_ptr(Error("Test", 7, "boom"));
}

std::string resultOf(std::shared_ptr<Future> future) {
    return describe(MainLoop::runUntilComplete(future->result()));
}

TEST(AsyncThrowingFuture, FirstSettlementWinsForEveryWaiterEarlierOrLater) {
    struct Case {
        std::function<void(Future&)> settle;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {[](Future& future) {
             future.resolve(1);
             future.resolve(2);
         },
         "value 1"},
        {[](Future& future) {
             future.fail(boom());
             future.resolve(1);
         },
         "boom"},
        {[](Future& future) {
             future.resolve(1);
             future.fail(boom());
         },
         "value 1"},
    };
    for (const auto& test : cases) {
        auto future = Future::make();
        std::vector<TaskHandle<int>> waiters;
        for (int i = 0; i < 3; ++i) waiters.push_back(startWaiter(future));
        test.settle(*future);
        MainLoop::drain();
        waiters.push_back(startWaiter(future));
        for (const auto& waiter : waiters) EXPECT_EQ(outcomeOf(waiter), test.outcome);
        EXPECT_EQ(resultOf(future), test.outcome);
    }
}

TEST(AsyncThrowingFuture, CancellingOneWaiterEndsOnlyThatWait) {
    auto future = Future::make();
    auto cancelled = startWaiter(future);
    auto other = startWaiter(future);
    cancelled.cancel();
    EXPECT_EQ(outcomeOf(cancelled), "cancelled");
    future->resolve(5);
    EXPECT_EQ(outcomeOf(other), "value 5");
}

TEST(AsyncThrowingFuture, TaskCancelledBeforeItAsksGetsCancellationErrorEvenWhenSettled) {
    for (bool settled : {false, true}) {
        auto future = Future::make();
        if (settled) future->resolve(1);
        auto waiter = startOnMain(readValue, future);
        waiter.cancel();
        MainLoop::drain();
        EXPECT_EQ(outcomeOf(waiter), "cancelled");
        future->resolve(2);
        EXPECT_EQ(outcomeOf(startWaiter(future)), settled ? "value 1" : "value 2") << "a reader not cancelled";
    }
}

TEST(AsyncThrowingFuture, TimeOutFailsEveryWaiterUnlessSettledFirst) {
    for (auto settleAt : {199ms, 200ms}) {
        auto clock = std::make_shared<VirtualClock>();
        auto future = Future::make(0.2, clock);
        auto early = startWaiter(future);
        clock->advance(settleAt);
        // The time-out's work runs on the task pool: wait for it before trying to settle too late.
        if (settleAt == 200ms) {
            ASSERT_EQ(resultOf(future), "timedOut");
        }
        future->resolve(1);
        EXPECT_EQ(clock->pendingCount(), 0u);  // the timer is gone either way
        clock->advance(1h);
        const std::string expected = settleAt < 200ms ? "value 1" : "timedOut";
        EXPECT_EQ(outcomeOf(early), expected);
        EXPECT_EQ(outcomeOf(startWaiter(future)), expected);
        EXPECT_EQ(resultOf(future), expected);
    }
}

TEST(AsyncThrowingFuture, SettledFutureIsReleasedAtOnceNotAtItsTimeOut) {
    auto clock = std::make_shared<VirtualClock>();
    auto future = Future::make(10, clock);
    std::weak_ptr<Future> watched = future;
    clock->advance(100ms);
    future->resolve(1);
    future.reset();
    EXPECT_TRUE(watched.expired());
}

TEST(AsyncThrowingFuture, DroppedFutureLivesUntilItsTimeOutHasRun) {
    auto clock = std::make_shared<VirtualClock>();
    std::weak_ptr<Future> watched = Future::make(5, clock);
    clock->advance(4s);
    EXPECT_FALSE(watched.expired());
    clock->advance(1s);
    EXPECT_TRUE(testing::eventually([&] { return watched.expired(); }));
}

TEST(AsyncThrowingFuture, OutOfRangeTimeOutsAreClampedNotConverted) {
    struct Case {
        double seconds;
        Clock::Instant start;
        bool timesOutAtOnce;
    };
    const auto lastInstant = Clock::Instant::max() - 1s;
    const std::vector<Case> cases = {
        {0, {}, true},
        {-1, {}, true},
        {std::nan(""), {}, true},
        {std::numeric_limits<double>::infinity(), {}, false},
        {1e300, {}, false},
        {10, lastInstant, false},  // a deadline past what the clock can count
    };
    for (const auto& test : cases) {
        auto clock = std::make_shared<VirtualClock>(test.start);
        auto future = Future::make(test.seconds, clock);
        if (test.timesOutAtOnce) {
            EXPECT_EQ(resultOf(future), "timedOut") << test.seconds;
        } else {
            EXPECT_EQ(clock->pendingCount(), 0u) << test.seconds;
            future->resolve(4);
            EXPECT_EQ(resultOf(future), "value 4") << test.seconds;
        }
    }
}

TEST(AsyncThrowingFuture, FutureWithoutAValueResumesItsWaiters) {
    auto future = AsyncThrowingFuture<void>::make();
    auto waiter = startOnMain(
        [](std::shared_ptr<AsyncThrowingFuture<void>> future) -> Task<void> { co_await future->value(); }, future);
    MainLoop::drain();
    future->resolve();
    EXPECT_EQ(outcomeOf(waiter), "no value");
}

}  // namespace
}  // namespace quoril::AsyncExtensions
