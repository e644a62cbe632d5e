#include "Platform/Async/AsyncCombineLatest.hpp"
#include "Platform/Async/AsyncMerge.hpp"
#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/AsyncThrottleSequence.hpp"
#include "Platform/Async/AsyncTimerSequence.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;
using Stream = AsyncStream<int>;

// An input whose end is written to the log as "<label> finished" or "<label> cancelled".
std::pair<AnyAsyncSequence<int>, Stream::Continuation> loggedInput(std::string label, std::shared_ptr<SharedLog> log) {
    auto [stream, continuation] = Stream::makeStream();
    continuation.setOnTermination([label, log](AsyncStreamTermination how) {
        log->append(label + (how == AsyncStreamTermination::finished ? " finished" : " cancelled"));
    });
    return {AnyAsyncSequence<int>(std::move(stream)), std::move(continuation)};
}

template <typename Iterator>
Task<typename detail::AwaitResult<decltype(std::declval<Iterator&>().next())>::Type> nextOf(Iterator iterator) {
    auto value = co_await iterator.next();
    co_return value;
}

TEST(AsyncMerge, GivesEveryValueOfEveryInputAndEndsWhenAllHave) {
    auto log = std::make_shared<SharedLog>();
    auto [a, toA] = loggedInput("a", log);
    auto [b, toB] = loggedInput("b", log);
    auto merged = merge<int>({a, b});
    for (int value : {1, 2, 3}) toA.yield(value);
    for (int value : {10, 20}) toB.yield(value);
    toA.finish();
    toB.finish();
    auto seen = MainLoop::runUntilComplete(drain(merged.makeAsyncIterator()));
    ASSERT_EQ(seen.back(), "end");
    seen.pop_back();
    std::vector<std::string> fromA, fromB;
    for (const auto& value : seen) (value.size() == 1 ? fromA : fromB).push_back(value);
    EXPECT_EQ(fromA, (std::vector<std::string>{"1", "2", "3"}));  // each input keeps its order
    EXPECT_EQ(fromB, (std::vector<std::string>{"10", "20"}));
}

TEST(AsyncMerge, CancellingTheConsumerOrAnInputErrorReachesEveryInput) {
    {
        auto log = std::make_shared<SharedLog>();
        auto [a, toA] = loggedInput("a", log);
        auto [b, toB] = loggedInput("b", log);
        auto merged = merge<int>({a, b});
        auto consumer = startTask([](AsyncMergeSequence<int>::Iterator iterator) { return drain(iterator); },
                                  merged.makeAsyncIterator());
        consumer.cancel();
        EXPECT_EQ(MainLoop::runUntilComplete(valueOf(consumer)), std::vector<std::string>{"end"});
        ASSERT_TRUE(log->waitForSize(2));
        auto ends = log->entries();
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(ends, (std::vector<std::string>{"a cancelled", "b cancelled"}));
    }
    {
        auto log = std::make_shared<SharedLog>();
        auto [a, toA] = loggedInput("a", log);
        auto [failing, toFailing] = AsyncThrowingStream<int>::makeStream();
        auto merged = merge<int>({a, AnyAsyncSequence<int>(failing)});
        toFailing.finish(std::make_exception_ptr(TimeoutError()));
        EXPECT_EQ(MainLoop::runUntilComplete(drain(merged.makeAsyncIterator())), std::vector<std::string>{"timedOut"});
        ASSERT_TRUE(log->waitForSize(1));
        EXPECT_EQ(log->entries(), std::vector<std::string>{"a cancelled"});
    }
}

// An endless input that counts how often it is asked for a value.
struct CountingSequence {
    std::shared_ptr<std::atomic<int>> requests;
    int base;

    struct Iterator {
        std::shared_ptr<std::atomic<int>> requests;
        int base;
        int next_ = 0;
        Task<std::optional<int>> next() {
            ++*requests;
            co_return base + next_++;
        }
    };
    Iterator makeAsyncIterator() const { return {requests, base}; }
};

// Each input is asked for a value only when the consumer asks for one with none waiting: never ahead of
// the consumer by more than one value per input, and not at all before the consumer's first request.
TEST(AsyncMerge, AsksEachInputOnlyAsTheConsumerAsks) {
    auto requests = std::make_shared<std::atomic<int>>(0);
    auto merged = merge<int>({AnyAsyncSequence<int>(CountingSequence{requests, 0}),
                              AnyAsyncSequence<int>(CountingSequence{requests, 1000})});
    auto iterator = merged.makeAsyncIterator();
    auto takeSome = [](AsyncMergeSequence<int>::Iterator iterator, int count) -> Task<std::vector<int>> {
        std::vector<int> taken;
        for (int i = 0; i < count; ++i) {
            auto value = co_await iterator.next();
            if (!value) break;
            taken.push_back(*value);
        }
        co_return taken;
    };
    EXPECT_EQ(*requests, 0);
    constexpr int taken = 100;
    auto values = MainLoop::runUntilComplete(takeSome(iterator, taken));
    ASSERT_EQ(values.size(), static_cast<std::size_t>(taken));
    EXPECT_LE(*requests, taken + 2);
    EXPECT_GE(*requests, taken);
    // Each input's values come in its own order.
    std::vector<int> first, second;
    for (int value : values) (value < 1000 ? first : second).push_back(value);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
}

// Pairs go out in the order they are made while both inputs deliver at once from their own threads: each
// side only moves forward, and the last pair holds the last value of each.
TEST(AsyncCombineLatest, SendsPairsInOrderWhenBothInputsDeliverAtOnce) {
    constexpr int count = 2000;
    auto [a, toA] = Stream::makeStream();
    auto [b, toB] = Stream::makeStream();
    auto combined = combineLatest(AnyAsyncSequence<int>(std::move(a)), AnyAsyncSequence<int>(std::move(b)));
    auto feed = [](Stream::Continuation input) {
        for (int i = 1; i <= count; ++i) input.yield(i);
        input.finish();
    };
    std::thread feedA(feed, toA);
    std::thread feedB(feed, toB);
    auto pairs = MainLoop::runUntilComplete([](auto iterator) -> Task<std::vector<std::pair<int, int>>> {
        std::vector<std::pair<int, int>> pairs;
        for (;;) {
            auto pair = co_await iterator.next();
            if (!pair) break;
            pairs.push_back(*pair);
        }
        co_return pairs;
    }(combined.makeAsyncIterator()));
    feedA.join();
    feedB.join();
    ASSERT_FALSE(pairs.empty());
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        ASSERT_LE(pairs[i - 1].first, pairs[i].first) << i;
        ASSERT_LE(pairs[i - 1].second, pairs[i].second) << i;
    }
    EXPECT_EQ(pairs.back(), std::make_pair(count, count));
}

TEST(AsyncCombineLatest, PairsTheLatestOfEachOnceBothHaveAValue) {
    auto log = std::make_shared<SharedLog>();
    auto [a, toA] = loggedInput("a", log);
    auto [b, toB] = loggedInput("b", log);
    auto combined = combineLatest(a, b);
    auto iterator = combined.makeAsyncIterator();
    auto next = [&] {
        auto pair = MainLoop::runUntilComplete(nextOf(iterator));
        return pair ? std::to_string(pair->first) + "," + std::to_string(pair->second) : "end";
    };
    toA.yield(1);
    toB.yield(10);
    EXPECT_EQ(next(), "1,10");
    toA.yield(2);
    EXPECT_EQ(next(), "2,10");
    toB.yield(20);
    EXPECT_EQ(next(), "2,20");
    toA.finish();
    toB.yield(30);
    EXPECT_EQ(next(), "2,30");  // an ended input keeps its latest value
    toB.finish();
    EXPECT_EQ(next(), "end");
}

TEST(AsyncCombineLatest, AnInputEndingWithoutAValueEndsItAndCancelsTheOther) {
    auto log = std::make_shared<SharedLog>();
    auto [a, toA] = loggedInput("a", log);
    auto [b, toB] = loggedInput("b", log);
    auto combined = combineLatest(a, b);
    toB.yield(10);
    toA.finish();
    EXPECT_FALSE(MainLoop::runUntilComplete(nextOf(combined.makeAsyncIterator())));
    ASSERT_TRUE(log->waitForSize(2));
    auto ends = log->entries();
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"a finished", "b cancelled"}));
}

TEST(AsyncThrottle, GivesAtMostOneValuePerIntervalKeepingTheLatest) {
    auto clock = std::make_shared<VirtualClock>();
    auto [stream, input] = Stream::makeStream();
    auto throttled = throttle(AnyAsyncSequence<int>(std::move(stream)), 100ms, clock);
    auto iterator = throttled.makeAsyncIterator();
    auto next = [&] {
        auto value = MainLoop::runUntilComplete(nextOf(iterator));
        return value ? std::to_string(*value) : "end";
    };
    input.yield(1);
    EXPECT_EQ(next(), "1");
    clock->advance(100ms);
    input.yield(2);
    EXPECT_EQ(next(), "2");
    clock->advance(10ms);
    for (int value : {3, 4, 5}) input.yield(value);
    input.finish();
    EXPECT_EQ(next(), "5");  // held within the interval, given at the input's end
    EXPECT_EQ(next(), "end");
}

TEST(AsyncTimerSequence, TicksEveryIntervalSkipsMissedTicksAndEndsWhenCancelled) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto iterator = AsyncTimerSequence(1s, clock).makeAsyncIterator();
    // Asks for the next tick on a task, moves the clock once it waits, and gives what it got.
    auto tick = [&](std::optional<Clock::Duration> advance) {
        auto handle = startTask(nextOf<AsyncTimerSequence::Iterator>, iterator);
        EXPECT_TRUE(clock->waitForPending(1));
        if (advance) {
            clock->advance(*advance);
        } else {
            handle.cancel();
        }
        auto value = MainLoop::runUntilComplete(valueOf(handle));
        return value ? std::to_string((*value - start) / 1ms) : "end";
    };
    EXPECT_EQ(tick(1s), "1000");
    EXPECT_EQ(tick(1s), "2000");
    clock->advance(3500ms);  // the consumer falls behind
    EXPECT_EQ(tick(500ms), "6000");
    EXPECT_EQ(tick(std::nullopt), "end");
}

TEST(TaskSleep, UntilADeadlineWakesAtItOrAtOnceWhenItHasPassed) {
    auto clock = std::make_shared<VirtualClock>();
    const auto start = clock->now();
    auto handle = startTask(
        [](std::shared_ptr<VirtualClock> clock, Clock::Instant start) -> Task<Clock::Instant> {
            co_await Task<>::sleep(start - 1s, clock);  // passed already
            co_await Task<>::sleep(start + 3s, clock);
            co_return clock->now();
        },
        clock, start);
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(2999ms);
    EXPECT_EQ(clock->pendingCount(), 1u);
    clock->advance(1ms);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(handle)), start + 3s);
}

}  // namespace
}  // namespace quoril
