#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/FlatMap.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Merge.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/SetFailureType.hpp"
#include "Platform/Reactive/SwitchToLatest.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quoril {
namespace {

using testing::record;
using testing::Recorder;
using Subject = PassthroughSubject<int>;
const auto finished = Completion<std::exception_ptr>::finished();

TEST(CombineLatest, WaitsForEveryInputThenSendsOnEachValue) {
    auto a = Subject::make();
    auto b = PassthroughSubject<std::string>::make();
    auto recorder = record(a | combineLatest(b));
    a->send(1);
    a->send(2);
    EXPECT_TRUE(recorder->values.empty());
    b->send("x");
    a->send(3);
    b->send("y");
    using Pair = std::tuple<int, std::string>;
    EXPECT_EQ(recorder->values, (std::vector<Pair>{{2, "x"}, {3, "x"}, {3, "y"}}));

    a->send(finished);
    b->send("z");  // a finished input keeps its last value
    EXPECT_FALSE(recorder->completion);
    b->send(finished);
    EXPECT_EQ(recorder->values.back(), (Pair{3, "z"}));
    EXPECT_TRUE(recorder->finished());
}

TEST(CombineLatest, FourInputsAndFailureCancelsTheOthers) {
    auto a = Subject::make(), b = Subject::make(), c = Subject::make(), d = Subject::make();
    auto recorder = record(a | combineLatest(b, c, d));
    for (const auto& subject : {a, b, c, d}) subject->send(1);
    d->send(4);
    EXPECT_EQ(recorder->values, (std::vector<std::tuple<int, int, int, int>>{{1, 1, 1, 1}, {1, 1, 1, 4}}));
    b->send(Completion<std::exception_ptr>::failure(testing::makeError("b failed")));
    a->send(5);
    EXPECT_EQ(recorder->values.size(), 2u);
    EXPECT_EQ(testing::errorMessage(recorder->completion), "b failed");

    // The other inputs were cancelled: a new subscriber of `a` is now its only one.
    auto probe = record(eraseToAnyPublisher(a));
    a->send(6);
    EXPECT_EQ(probe->values, std::vector<int>{6});
}

TEST(CombineLatest, WithoutDemandOnlyTheNewestCombinationWaits) {
    auto a = Subject::make(), b = Subject::make();
    auto recorder = record(a | combineLatest(b), Demand::none());
    b->send(0);
    a->send(1);
    a->send(2);
    a->send(3);
    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->values, (std::vector<std::tuple<int, int>>{{3, 0}}));
    recorder->request(Demand::max(1));
    b->send(9);
    EXPECT_EQ(recorder->values.back(), (std::tuple<int, int>{3, 9}));
}

TEST(Merge, InterleavesInputsAndFinishesWhenAllHaveFinished) {
    auto a = Subject::make(), b = Subject::make();
    AnyPublisher<int> never = Empty<int, std::exception_ptr>();
    auto recorder = record(a | merge(b, never));
    a->send(1);
    b->send(2);
    a->send(3);
    a->send(finished);
    b->send(4);
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(recorder->completion);
    b->send(finished);
    EXPECT_TRUE(recorder->finished());
}

TEST(Merge, RespectsDemandAndKeepsWhatArrivesBeyondIt) {
    auto a = Subject::make(), b = Subject::make();
    auto recorder = record(a | merge(b), Demand::max(1));
    a->send(1);
    b->send(2);  // b was asked for one as well: it waits
    a->send(3);  // a has no demand left: dropped by the subject
    EXPECT_EQ(recorder->values, std::vector<int>{1});
    recorder->request(Demand::max(5));
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));
}

TEST(FlatMap, MergesTheInnerPublishers) {
    auto outer = Subject::make();
    auto inners = std::map<int, std::shared_ptr<Subject>>{{1, Subject::make()}, {2, Subject::make()}};
    auto recorder = record(outer | flatMap([&](int key) { return inners.at(key); }));
    outer->send(1);
    inners[1]->send(10);
    outer->send(2);
    inners[2]->send(20);
    inners[1]->send(11);
    EXPECT_EQ(recorder->values, (std::vector<int>{10, 20, 11}));
    outer->send(finished);
    inners[1]->send(finished);
    EXPECT_FALSE(recorder->completion);
    inners[2]->send(finished);
    EXPECT_TRUE(recorder->finished());
}

TEST(FlatMap, AFailingInnerPublisherFailsTheWhole) {
    auto outer = PassthroughSubject<int, Never>::make();
    auto recorder = record(outer | flatMap([](int value) -> AnyPublisher<int> {
                               if (value < 0) return Fail<int>(testing::makeError("negative"));
                               return Just(value) | setFailureType();
                           }));
    outer->send(1);
    outer->send(-1);
    outer->send(2);
    EXPECT_EQ(recorder->values, std::vector<int>{1});
    EXPECT_EQ(testing::errorMessage(recorder->completion), "negative");
}

TEST(SwitchToLatest, OnlyTheNewestInnerPublisherIsHeard) {
    auto outer = PassthroughSubject<AnyPublisher<int>>::make();
    auto first = Subject::make(), second = Subject::make();
    auto recorder = record(outer | switchToLatest());
    outer->send(eraseToAnyPublisher(first));
    first->send(1);
    outer->send(eraseToAnyPublisher(second));
    first->send(2);  // cancelled: its subject no longer has the subscriber
    second->send(3);
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 3}));

    second->send(finished);
    EXPECT_FALSE(recorder->completion);  // the outer publisher may still send another
    outer->send(finished);
    EXPECT_TRUE(recorder->finished());
}

TEST(SwitchToLatest, InnerDemandFollowsTheDownstream) {
    auto outer = PassthroughSubject<AnyPublisher<int>, Never>::make();
    auto first = Subject::make(), second = Subject::make();
    auto recorder = record(outer | switchToLatest(), Demand::max(2));
    outer->send(eraseToAnyPublisher(first));
    first->send(1);
    outer->send(eraseToAnyPublisher(second));
    second->send(2);
    second->send(3);
    recorder->request(Demand::max(1));
    second->send(4);
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 4}));
}

TEST(Catch, GoesOnWithTheReplacementUnderTheOutstandingDemand) {
    auto upstream = Subject::make();
    auto replacement = PassthroughSubject<int, Never>::make();
    std::string caught;
    auto recorder = record(upstream | catchError([&](std::exception_ptr error) {
                               caught =
                                   testing::errorMessage(std::optional(Completion<std::exception_ptr>::failure(error)));
                               return replacement;
                           }),
                           Demand::max(3));
    upstream->send(1);
    upstream->send(Completion<std::exception_ptr>::failure(testing::makeError("lost")));
    replacement->send(2);
    replacement->send(3);
    replacement->send(4);
    EXPECT_EQ(caught, "lost");
    EXPECT_EQ(recorder->values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recorder->subscriptions, 1);
    replacement->send(Completion<Never>::finished());
    EXPECT_TRUE(recorder->finished());
}

TEST(Catch, ReplaceErrorSendsTheReplacementThenFinishes) {
    auto upstream = Subject::make();
    auto recorder = record(upstream | replaceError(-1), Demand::max(1));
    upstream->send(1);
    upstream->send(Completion<std::exception_ptr>::failure(testing::makeError("x")));
    EXPECT_EQ(recorder->values, std::vector<int>{1});
    EXPECT_FALSE(recorder->completion);  // no demand for the replacement yet
    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->values, (std::vector<int>{1, -1}));
    EXPECT_TRUE(recorder->finished());

    auto fine = record(Subject::make() | replaceError(0));
    EXPECT_TRUE(fine->values.empty());
}

TEST(Merge, ConcurrentInputsNeverOverlapDownstream) {
    auto a = Subject::make(), b = Subject::make();
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto recorder = Recorder<int>::make();
    recorder->onValue = [&](int) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        inside.fetch_sub(1);
    };
    (a | merge(b) | map([](int value) { return value; })).subscribe(recorder);
    std::thread ta([&] {
        for (int i = 0; i < 3000; ++i) a->send(i);
        a->send(finished);
    });
    std::thread tb([&] {
        for (int i = 0; i < 3000; ++i) b->send(i);
        b->send(finished);
    });
    ta.join();
    tb.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(recorder->received().size(), 6000u);
    EXPECT_TRUE(recorder->finished());
    EXPECT_FALSE(recorder->misordered);
}

}  // namespace
}  // namespace quoril
