#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;

std::string name(AsyncStreamTermination termination) {
    return termination == AsyncStreamTermination::finished ? "finished" : "cancelled";
}

TEST(AsyncStream, UnboundedKeepsEveryValueAndNewestOneKeepsTheLast) {
    using Policy = AsyncStream<int>::BufferingPolicy;
    using Yield = AsyncStream<int>::YieldResult;
    struct Case {
        Policy policy;
        std::vector<Yield> yields;
        std::vector<std::string> received;
    };
    const std::vector<Case> cases = {
        {Policy::unbounded, {Yield::enqueued, Yield::enqueued, Yield::enqueued}, {"1", "2", "3", "end"}},
        {Policy::bufferingNewest1, {Yield::enqueued, Yield::dropped, Yield::dropped}, {"3", "end"}},
    };
    for (const auto& test : cases) {
        auto [stream, continuation] = AsyncStream<int>::makeStream(test.policy);
        std::vector<Yield> yields;
        for (int value : {1, 2, 3}) yields.push_back(continuation.yield(value));
        continuation.finish();
        EXPECT_EQ(continuation.yield(4), Yield::terminated);
        EXPECT_EQ(yields, test.yields);
        EXPECT_EQ(MainLoop::runUntilComplete(drain(stream.makeAsyncIterator())), test.received);
    }
}

TEST(AsyncStream, ValuesYieldedOnAnotherThreadArriveInOrder) {
    std::thread producer;
    AsyncStream<int> stream([&producer](AsyncStream<int>::Continuation continuation) {
        producer = std::thread([continuation] {
            for (int i = 0; i < 20000; ++i) continuation.yield(i);
            continuation.finish();
        });
    });
    auto received = MainLoop::runUntilComplete([](AsyncStream<int>::Iterator iterator) -> Task<bool> {
        int expected = 0;
        for (;;) {
            auto value = co_await iterator.next();
            if (!value) break;
            if (*value != expected++) co_return false;
        }
        co_return expected == 20000;
    }(stream.makeAsyncIterator()));
    producer.join();
    EXPECT_TRUE(received);
}

TEST(AsyncStream, FinishingCallsOnTerminationOnceAndTheConsumerStillGetsTheBuffer) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::vector<std::string> terminations;
    continuation.setOnTermination([&](AsyncStreamTermination how) { terminations.push_back(name(how)); });
    continuation.yield(1);
    continuation.finish();
    continuation.finish();
    EXPECT_EQ(terminations, std::vector<std::string>{"finished"});
    EXPECT_EQ(MainLoop::runUntilComplete(drain(stream.makeAsyncIterator())), (std::vector<std::string>{"1", "end"}));
    EXPECT_EQ(terminations, std::vector<std::string>{"finished"});
}

TEST(AsyncStream, CancellingTheWaitingConsumerEndsTheIterationOnTheCancellingThread) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    auto log = std::make_shared<SharedLog>();
    continuation.setOnTermination([log](AsyncStreamTermination how) {
        log->append(name(how) + (mainExecutor()->isCurrent() ? " in consumer" : " in canceller"));
    });
    auto consumer = startTask(
        [](AsyncStream<int>::Iterator iterator, std::shared_ptr<SharedLog> log) -> Task<std::vector<std::string>> {
            co_await hopTo(mainExecutor());
            log->append("waiting");
            auto seen = co_await drain(iterator);
            co_return seen;
        },
        stream.makeAsyncIterator(), log);
    // Runs the consumer on this thread until it waits for a value.
    while (log->entries().empty()) MainLoop::drain();
    consumer.cancel();
    EXPECT_EQ(log->entries(), (std::vector<std::string>{"waiting", "cancelled in canceller"}));
    EXPECT_EQ(continuation.yield(2), AsyncStreamYieldResult::terminated);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(consumer)), std::vector<std::string>{"end"});
}

// Runs the consumer on this thread until it waits for a value.
TaskHandle<std::vector<std::string>> waitingConsumer(AsyncStream<int>::Iterator iterator) {
    auto log = std::make_shared<SharedLog>();
    auto consumer = startTask(
        [](AsyncStream<int>::Iterator iterator, std::shared_ptr<SharedLog> log) -> Task<std::vector<std::string>> {
            co_await hopTo(mainExecutor());
            log->append("waiting");
            auto seen = co_await drain(iterator);
            co_return seen;
        },
        std::move(iterator), log);
    while (log->entries().empty()) MainLoop::drain();
    return consumer;
}

TEST(AsyncStream, AValueYieldedToAWaitingConsumerIsHandedOverOutsideTheNewestOneBuffer) {
    auto [stream, continuation] = AsyncStream<int>::makeStream(AsyncStreamBufferingPolicy::bufferingNewest1);
    auto consumer = waitingConsumer(stream.makeAsyncIterator());
    EXPECT_EQ(continuation.yield(1), AsyncStreamYieldResult::enqueued);
    EXPECT_EQ(continuation.yield(2), AsyncStreamYieldResult::enqueued);
    EXPECT_EQ(continuation.yield(3), AsyncStreamYieldResult::dropped);
    continuation.finish();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(consumer)), (std::vector<std::string>{"1", "3", "end"}));
}

TEST(AsyncStream, ACancelledConsumerTakesWhatWasBufferedThenEnds) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::vector<std::string> terminations;
    continuation.setOnTermination([&](AsyncStreamTermination how) { terminations.push_back(name(how)); });
    continuation.yield(1);
    continuation.yield(2);
    auto consumer = startTask(
        [](AsyncStream<int>::Iterator iterator) -> Task<std::vector<std::string>> {
            co_await hopTo(mainExecutor());  // held there until the test runs the loop, after the cancel
            auto seen = co_await drain(iterator);
            co_return seen;
        },
        stream.makeAsyncIterator());
    consumer.cancel();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(consumer)), (std::vector<std::string>{"1", "2", "end"}));
    EXPECT_EQ(terminations, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(continuation.yield(3), AsyncStreamYieldResult::terminated);
}

TEST(AsyncStream, ASecondConsumerWaitingAlongsideIsRefused) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    auto first = waitingConsumer(stream.makeAsyncIterator());
    auto second = startTask(
        [](AsyncStream<int>::Iterator iterator) -> Task<std::string> {
            try {
                auto value = co_await iterator.next();
                co_return value ? std::to_string(*value) : "end";
            } catch (const std::logic_error& error) {
                co_return error.what();
            }
        },
        stream.makeAsyncIterator());
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(second)),
              "AsyncStream: a second consumer waited while one already does");
    continuation.yield(1);
    continuation.finish();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(first)), (std::vector<std::string>{"1", "end"}));
}

TEST(AsyncStream, DroppingStreamAndIteratorsEndsTheStreamAsCancelled) {
    std::vector<std::string> terminations;
    std::optional<AsyncStream<int>::Continuation> kept;
    {
        AsyncStream<int> stream(
            AsyncStream<int>::BufferingPolicy::unbounded, [&](AsyncStream<int>::Continuation continuation) {
                continuation.setOnTermination([&](AsyncStreamTermination how) { terminations.push_back(name(how)); });
                kept = continuation;
            });
        auto iterator = stream.makeAsyncIterator();
        kept->yield(1);
        EXPECT_TRUE(terminations.empty());
    }
    EXPECT_EQ(terminations, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(kept->yield(2), AsyncStreamYieldResult::terminated);
}

TEST(AsyncThrowingStream, DeliversTheBufferThenThrowsOnceThenEnds) {
    auto [stream, continuation] = AsyncThrowingStream<int>::makeStream();
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish(std::make_exception_ptr(TimeoutError()));
    auto iterator = stream.makeAsyncIterator();
    EXPECT_EQ(MainLoop::runUntilComplete(drain(iterator)), (std::vector<std::string>{"1", "2", "timedOut"}));
    EXPECT_EQ(MainLoop::runUntilComplete(drain(iterator)), std::vector<std::string>{"end"});
}

// A sequence that replays the same countdown on every iteration.
struct Countdown {
    int from;
    struct Iterator {
        int next_;
        Task<std::optional<int>> next() {
            if (next_ < 0) co_return std::nullopt;
            if (next_ == 99) throw TimeoutError();
            co_return next_--;
        }
    };
    Iterator makeAsyncIterator() const { return Iterator{from}; }
};

TEST(AnyAsyncSequence, IteratesAfreshSharesIteratorCopiesAndPassesErrorsOn) {
    auto countdown = eraseToAnyAsyncSequence(Countdown{2});
    EXPECT_EQ(MainLoop::runUntilComplete(drain(countdown.makeAsyncIterator())),
              (std::vector<std::string>{"2", "1", "0", "end"}));
    EXPECT_EQ(MainLoop::runUntilComplete(drain(countdown.makeAsyncIterator())),
              (std::vector<std::string>{"2", "1", "0", "end"}));

    auto iterator = countdown.makeAsyncIterator();
    auto copy = iterator;
    auto takeOne = [](AnyAsyncIterator<int> iterator) -> Task<int> {
        auto value = co_await iterator.next();
        co_return *value;
    };
    EXPECT_EQ(MainLoop::runUntilComplete(takeOne(iterator)), 2);
    EXPECT_EQ(MainLoop::runUntilComplete(takeOne(copy)), 1);

    EXPECT_EQ(MainLoop::runUntilComplete(drain(eraseToAnyAsyncSequence(Countdown{99}).makeAsyncIterator())),
              std::vector<std::string>{"timedOut"});
    EXPECT_EQ(MainLoop::runUntilComplete(drain(eraseToAnyAsyncSequence(Countdown{-1}).makeAsyncIterator())),
              std::vector<std::string>{"end"});

    auto [stream, continuation] = AsyncStream<int>::makeStream();
    AnyAsyncSequence<int> erased(stream);
    continuation.yield(5);
    continuation.finish();
    EXPECT_EQ(MainLoop::runUntilComplete(drain(erased.makeAsyncIterator())), (std::vector<std::string>{"5", "end"}));
}

}  // namespace
}  // namespace quoril
