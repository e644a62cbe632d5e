#include "CombineExtensions/Distinct.hpp"
#include "CombineExtensions/Enumerated.hpp"
#include "CombineExtensions/MulticastLatest.hpp"

#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quoril::CombineExtensions {
namespace {

using testing::record;
using testing::Recorder;
using Completion = quoril::Completion<std::exception_ptr>;
using Ints = std::vector<int>;

TEST(Distinct, LetsEachElementThroughOnceAcrossArraysAndSubscriptions) {
    auto subject = PassthroughSubject<Ints>::make();
    auto distinctInts = subject | distinct();

    auto first = record(distinctInts);
    subject->send({1, 2, 2, 3});
    subject->send({3, 4});
    EXPECT_EQ(first->received(), (std::vector<Ints>{{1, 2, 3}, {4}}));
    first->cancel();

    auto second = record(distinctInts);
    subject->send({4, 5, 1});
    EXPECT_EQ(second->received(), (std::vector<Ints>{{5}}));
}

TEST(Distinct, AnArrayWithNothingNewLeavesTheDemand) {
    auto subject = PassthroughSubject<Ints>::make();
    auto recorder = record(subject | distinct(), Demand::max(2));
    subject->send({1});
    subject->send({1});
    subject->send(Ints{});
    subject->send({2});
    subject->send({3});  // beyond the demand
    EXPECT_EQ(recorder->received(), (std::vector<Ints>{{1}, {2}}));
}

TEST(Distinct, ByKeyKeepsTheFirstElementOfEachKey) {
    using Item = std::pair<int, std::string>;
    auto subject = PassthroughSubject<std::vector<Item>>::make();
    auto recorder = record(subject | distinct([](const Item& item) { return item.first; }));
    subject->send({{1, "one"}, {2, "two"}, {1, "uno"}});
    subject->send({{2, "dos"}, {3, "three"}});
    subject->send(Completion::finished());
    EXPECT_EQ(recorder->received(), (std::vector<std::vector<Item>>{{{1, "one"}, {2, "two"}}, {{3, "three"}}}));
    EXPECT_TRUE(recorder->finished());
}

TEST(Enumerated, NumbersFromTheStartIndexAnewForEachSubscription) {
    using Numbered = std::pair<std::int64_t, std::string>;
    auto subject = PassthroughSubject<std::string>::make();
    auto numbered = subject | enumerated(5);
    auto first = record(numbered);
    subject->send("a");
    subject->send("b");
    auto second = record(numbered);
    subject->send("c");
    EXPECT_EQ(first->received(), (std::vector<Numbered>{{5, "a"}, {6, "b"}, {7, "c"}}));
    EXPECT_EQ(second->received(), (std::vector<Numbered>{{5, "c"}}));
}

TEST(MulticastLatest, SharesOneUpstreamAndHandsLateSubscribersTheLatestValue) {
    auto upstream = PassthroughSubject<std::string>::make();
    int upstreamSubscriptions = 0;
    auto shared = upstream |
                  handleEvents<std::string>({.receiveSubscription = [&](const auto&) { ++upstreamSubscriptions; }}) |
                  multicastLatest();

    auto early = record(shared);
    auto alsoEarly = record(shared);
    EXPECT_EQ(upstreamSubscriptions, 1);
    EXPECT_TRUE(early->received().empty());

    upstream->send("x");
    auto late = record(shared);
    EXPECT_EQ(late->received(), std::vector<std::string>{"x"});

    upstream->send("y");
    upstream->send(Completion::finished());
    for (const auto& recorder : {early, alsoEarly}) {
        EXPECT_EQ(recorder->received(), (std::vector<std::string>{"x", "y"}));
        EXPECT_TRUE(recorder->finished());
    }
    EXPECT_EQ(late->received(), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(late->finished());
    EXPECT_EQ(upstreamSubscriptions, 1);
}

TEST(MulticastLatest, EachUseHasItsOwnLatestValue) {
    auto upstream = PassthroughSubject<int>::make();
    auto first = upstream | multicastLatest();
    auto second = upstream | multicastLatest();
    auto keepsFirstConnected = record(first);
    upstream->send(1);
    EXPECT_EQ(record(first)->received(), Ints{1});
    EXPECT_TRUE(record(second)->received().empty());
}

}  // namespace
}  // namespace quoril::CombineExtensions
