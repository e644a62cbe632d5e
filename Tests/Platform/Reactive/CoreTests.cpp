#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace quoril {
namespace {

using testing::Recorder;

constexpr auto unlimited = Demand::unlimited();
constexpr auto none = Demand::none();
constexpr Demand max(std::uint64_t n) {
    return Demand::max(n);
}

TEST(Demand, Arithmetic) {
    struct Case {
        Demand a, b, sum, difference;
    };
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 1;
    const Case cases[] = {
        {none, none, none, none},
        {max(2), max(3), max(5), none},
        {max(5), max(3), max(8), max(2)},
        {unlimited, max(3), unlimited, unlimited},
        {max(3), unlimited, unlimited, none},
        {unlimited, unlimited, unlimited, unlimited},
        {max(big), max(1), unlimited, max(big - 1)},  // the sum saturates
        {max(big), max(big), unlimited, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a + c.b, c.sum);
        EXPECT_EQ(c.a - c.b, c.difference);
    }
}

TEST(Demand, ConsumingOneLowersOnlyFiniteDemand) {
    auto finite = max(2);
    finite.consumeOne();
    EXPECT_EQ(finite, max(1));
    finite.consumeOne();
    finite.consumeOne();
    EXPECT_EQ(finite, none);
    auto infinite = unlimited;
    infinite.consumeOne();
    EXPECT_EQ(infinite, unlimited);
    EXPECT_GT(unlimited, max(1'000'000));
    EXPECT_GT(max(1), none);
}

TEST(AtomicDemand, TakeAndAddFromManyThreads) {
    AtomicDemand demand;
    EXPECT_FALSE(demand.take());
    constexpr int threads = 4, perThread = 10'000;
    std::vector<std::thread> workers;
    std::atomic<int> taken{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                demand.add(max(1));
                if (demand.take()) ++taken;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    while (demand.take()) ++taken;
    EXPECT_EQ(taken.load(), threads * perThread);
    demand.add(unlimited);
    EXPECT_TRUE(demand.take());
    EXPECT_EQ(demand.load(), unlimited);
}

TEST(AnyCancellable, RunsItsActionAtMostOnceAndOnReleaseOfTheLastCopy) {
    int runs = 0;
    {
        AnyCancellable token([&] { ++runs; });
        const auto copy = token;
        EXPECT_EQ(token, copy);
        copy.cancel();
        token.cancel();
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(runs, 1);

    runs = 0;
    {
        AnyCancellable token([&] { ++runs; });
        { const auto copy = token; }
        EXPECT_EQ(runs, 0);  // a copy is still held
    }
    EXPECT_EQ(runs, 1);
}

TEST(AnyCancellable, EqualAndHashedByIdentity) {
    const AnyCancellable a([] {}), b([] {});
    EXPECT_NE(a, b);
    std::unordered_set<AnyCancellable> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AnyCancellable, ConcurrentCancelsRunTheActionOnce) {
    std::atomic<int> runs{0};
    AnyCancellable token([&] { ++runs; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([token] { token.cancel(); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(Just, SendsItsValueOnTheFirstPositiveDemandThenFinishes) {
    auto recorder = Recorder<int, Never>::make(none);
    AnyPublisher<int, Never>(Just(7)).subscribe(recorder);
    EXPECT_EQ(recorder->subscriptions, 1);
    EXPECT_TRUE(recorder->values.empty());
    recorder->request(none);
    EXPECT_TRUE(recorder->values.empty());
    recorder->request(max(1));
    EXPECT_EQ(recorder->values, std::vector<int>{7});
    EXPECT_TRUE(recorder->finished());
    EXPECT_FALSE(recorder->misordered);
}

TEST(Just, CancelledBeforeDemandSendsNothing) {
    auto recorder = Recorder<int, Never>::make(none);
    AnyPublisher<int, Never>(Just(7)).subscribe(recorder);
    auto subscription = recorder->subscription();
    subscription->cancel();
    subscription->request(unlimited);
    EXPECT_TRUE(recorder->values.empty());
    EXPECT_FALSE(recorder->completion);
}

TEST(Just, CancelledFromInsideTheReceiveDoesNotFinish) {
    auto recorder = Recorder<int, Never>::make();
    recorder->onValue = [&](int) { recorder->cancel(); };
    AnyPublisher<int, Never>(Just(7)).subscribe(recorder);
    EXPECT_EQ(recorder->values, std::vector<int>{7});
    EXPECT_FALSE(recorder->completion);
}

TEST(EmptyAndFail, CompleteWithoutValues) {
    auto finishing = Recorder<int, Never>::make();
    AnyPublisher<int, Never>(Empty<int>()).subscribe(finishing);
    EXPECT_TRUE(finishing->finished());

    auto silent = Recorder<int, Never>::make();
    AnyPublisher<int, Never>(Empty<int>(false)).subscribe(silent);
    EXPECT_EQ(silent->subscriptions, 1);
    EXPECT_FALSE(silent->completion);

    auto failing = Recorder<int>::make();
    AnyPublisher<int>(Fail<int>(testing::makeError("broken"))).subscribe(failing);
    EXPECT_EQ(testing::errorMessage(failing->completion), "broken");
    EXPECT_EQ(failing->subscriptions, 1);
}

TEST(Sink, DeliversValuesAndCompletion) {
    std::vector<int> values;
    bool finished = false;
    auto token = Just(3) | sink([&](Completion<Never> c) { finished = c.isFinished(); },
                                [&](int value) { values.push_back(value); });
    EXPECT_EQ(values, std::vector<int>{3});
    EXPECT_TRUE(finished);
}

TEST(Sink, NeverFailingPublisherPassesAsFailingOne) {
    AnyPublisher<int> failing = Just(4);
    std::vector<int> values;
    std::optional<Completion<std::exception_ptr>> completion;
    auto token = failing | sink([&](Completion<std::exception_ptr> c) { completion = c; },
                                [&](int value) { values.push_back(value); });
    EXPECT_EQ(values, std::vector<int>{4});
    ASSERT_TRUE(completion);
    EXPECT_TRUE(completion->isFinished());
}

TEST(Sink, ReleasesItsHandlersAfterTheCompletion) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto token = Just(1) | sink([captured = std::move(captured)](int) {});
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quoril
