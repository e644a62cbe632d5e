#include "AsyncExtensions/AsyncMap.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using namespace std::chrono_literals;
using testing::outcomeOf;

// Sleeps the element's count of milliseconds on the clock, then gives ten times the element; a negative
// element fails at once. Reports the 70 ms element's end through the future.
struct SleepThenScale {
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<AsyncThrowingFuture<void>> lastEnded = AsyncThrowingFuture<void>::make();

    Task<int> operator()(int milliseconds) const {
        if (milliseconds < 0) throw Error("Test", 7, "boom");
        co_await Task<>::sleep(std::chrono::milliseconds(milliseconds), clock);
        if (milliseconds == 70) lastEnded->resolve();
        co_return milliseconds * 10;
    }
};

// Runs concurrentMap in a task of its own; the time on the clock when it ended goes to `ended`.
TaskHandle<std::vector<int>> startConcurrentMap(std::vector<int> input, SleepThenScale transform,
                                                std::shared_ptr<Clock::Instant> ended) {
    return startTask(
        [](std::vector<int> input, SleepThenScale transform,
           std::shared_ptr<Clock::Instant> ended) -> Task<std::vector<int>> {
            auto mapping = concurrentMap(std::move(input), transform);
            auto result = co_await quoril::detail::resultOf(std::move(mapping));
            *ended = transform.clock->now();
            co_return std::move(result).get();
        },
        std::move(input), std::move(transform), std::move(ended));
}

TEST(ConcurrentMap, RunsEveryTransformAtOnceAndKeepsTheSequenceOrder) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto ended = std::make_shared<Clock::Instant>();
    auto mapping = startConcurrentMap({30, 10, 20}, SleepThenScale{clock}, ended);
    ASSERT_TRUE(clock->waitForPending(3));  // all three are asleep before any has finished
    clock->advance(30ms);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(mapping)), (std::vector<int>{300, 100, 200}));
    EXPECT_EQ(*ended - start, 30ms);
}

// Each element's task runs on a thread of its own from the start: four transforms that each wait until all
// four run must all meet.
TEST(ConcurrentMap, TransformsRunSideBySide) {
    auto together = std::make_shared<quoril::Rendezvous>(4);
    auto meet = [together](int element) -> Task<int> { co_return together->arriveAndWait() ? element : -1; };
    auto mapped = MainLoop::runUntilComplete(concurrentMap(std::vector<int>{1, 2, 3, 4}, meet));
    EXPECT_EQ(mapped, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ConcurrentMap, FirstFailureInSequenceOrderDecidesAndTheOtherTasksRunOn) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto ended = std::make_shared<Clock::Instant>();
    SleepThenScale transform{clock};
    auto mapping = startConcurrentMap({50, -1, 70}, transform, ended);
    ASSERT_TRUE(clock->waitForPending(2));
    clock->advance(50ms);
    EXPECT_EQ(outcomeOf(mapping), "boom");
    EXPECT_EQ(*ended - start, 50ms);  // the failure waited for the element before it
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(20ms);
    EXPECT_EQ(testing::describe(MainLoop::runUntilComplete(transform.lastEnded->result())), "no value");
}

TEST(AsyncMap, TransformsOneAfterAnotherAndStopsAtTheFirstError) {
    auto calls = std::make_shared<std::vector<int>>();
    auto recordOrFail = [calls](int element) -> Task<int> {
        calls->push_back(element);
        if (element == 2) throw Error("Test", 7, "boom");
        co_return element;
    };
    auto failing =
        MainLoop::runUntilComplete(quoril::detail::resultOf(asyncMap(std::vector<int>{1, 2, 3}, recordOrFail)));
    EXPECT_EQ(testing::describe(failing), "boom");
    EXPECT_EQ(*calls, (std::vector<int>{1, 2}));

    calls->clear();
    auto mapped = MainLoop::runUntilComplete(asyncMap(std::vector<int>{5, 1, 4}, recordOrFail));
    EXPECT_EQ(mapped, (std::vector<int>{5, 1, 4}));
}

TEST(AsyncMap, EmptySequencesGiveEmptyArraysAndPriorityReachesTheTasks) {
    auto never = [](int) -> Task<int> {
        ADD_FAILURE() << "transform called";
        co_return 0;
    };
    EXPECT_TRUE(MainLoop::runUntilComplete(asyncMap(std::vector<int>{}, never)).empty());
    EXPECT_TRUE(MainLoop::runUntilComplete(concurrentMap(std::vector<int>{}, never)).empty());

    auto priority = [](int) -> Task<TaskPriority> { co_return TaskBase::currentPriority(); };
    EXPECT_EQ(MainLoop::runUntilComplete(concurrentMap(std::vector<int>{1, 2}, TaskPriority::background, priority)),
              (std::vector<TaskPriority>{TaskPriority::background, TaskPriority::background}));
}

}  // namespace
}  // namespace quoril::AsyncExtensions
