#include "CombineExtensions/ReduceLatest.hpp"

#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"
#include "Platform/Reactive/SetFailureType.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quoril::CombineExtensions {
namespace {

using quoril::testing::errorMessage;
using quoril::testing::makeError;
using quoril::testing::Recorder;
using Texts = std::vector<std::string>;

template <class T>
std::string text(const std::optional<T>& value) {
    if (!value) return "-";
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return std::to_string(*value);
    }
}

const auto pair = [](const std::optional<int>& a, const std::optional<std::string>& b) {
    return text(a) + "," + text(b);
};

class ReduceLatestTests : public ::testing::Test {
protected:
    std::shared_ptr<PassthroughSubject<int>> a_ = PassthroughSubject<int>::make();
    std::shared_ptr<PassthroughSubject<std::string>> b_ = PassthroughSubject<std::string>::make();
};

TEST_F(ReduceLatestTests, EveryRiseOfDemandFromNoneSendsTheNewestValues) {
    auto recorder = Recorder<std::string>::make(Demand::none());
    (a_ | reduceLatest(b_, pair)).subscribe(recorder);
    a_->send(1);
    EXPECT_TRUE(recorder->values.empty());

    recorder->request(Demand::max(1));
    EXPECT_EQ(recorder->values, (Texts{"1,-"}));
    a_->send(2);
    b_->send("x");
    EXPECT_EQ(recorder->values.size(), 1u);

    recorder->request(Demand::max(1));  // from none: the newest values, at once
    recorder->request(Demand::max(1));  // again from none, though nothing new arrived
    EXPECT_EQ(recorder->values, (Texts{"1,-", "2,x", "2,x"}));

    recorder->request(Demand::max(2));  // from none: one output, one unit left
    recorder->request(Demand::max(1));  // demand was not none: sends nothing by itself
    EXPECT_EQ(recorder->values.size(), 4u);
    a_->send(3);
    a_->send(4);
    a_->send(5);
    EXPECT_EQ(recorder->values, (Texts{"1,-", "2,x", "2,x", "2,x", "3,x", "4,x"}));
    recorder->cancel();
}

TEST_F(ReduceLatestTests, UnlimitedDemandSendsOneOutputPerValueAfterTheFirst) {
    auto recorder = Recorder<std::string>::make();
    (a_ | reduceLatest(b_, pair)).subscribe(recorder);
    a_->send(1);
    b_->send("x");
    b_->send("y");
    EXPECT_EQ(recorder->values, (Texts{"-,-", "1,-", "1,x", "1,y"}));

    // The downstream's receive may request from inside the call: the next output comes at once.
    auto reentrant = Recorder<std::string>::make(Demand::max(1));
    reentrant->onValue = [&](const std::string&) {
        if (reentrant->values.size() < 3) reentrant->request(Demand::max(1));
    };
    (a_ | reduceLatest(b_, pair)).subscribe(reentrant);
    EXPECT_EQ(reentrant->values, (Texts{"-,-", "-,-", "-,-"}));
    // The inputs hold an open stream until it ends.
    recorder->cancel();
    reentrant->cancel();
}

TEST_F(ReduceLatestTests, InputsOnSeveralThreadsYieldOneOutputPerValue) {
    auto recorder = Recorder<std::string>::make();
    (a_ | reduceLatest(b_, pair)).subscribe(recorder);
    std::thread first([&] {
        for (int i = 1; i <= 500; ++i) a_->send(i);
    });
    std::thread second([&] {
        for (int i = 1; i <= 500; ++i) b_->send(std::to_string(i));
    });
    first.join();
    second.join();
    const auto values = recorder->received();
    EXPECT_EQ(values.size(), 1001u);
    EXPECT_EQ(values.back(), "500,500");
    recorder->cancel();
}

TEST_F(ReduceLatestTests, FinishesWhenEveryInputHasFinished) {
    auto c = PassthroughSubject<double>::make();
    auto d = PassthroughSubject<bool>::make();
    auto two = Recorder<std::string>::make();
    auto four = Recorder<std::string>::make(Demand::none());
    (a_ | reduceLatest(b_, pair)).subscribe(two);
    (a_ | reduceLatest(b_, c, d,
                       [](const std::optional<int>& a, const std::optional<std::string>& b,
                          const std::optional<double>& c, const std::optional<bool>& d) {
                           return text(a) + "," + text(b) + "," + (c ? "c" : "-") + "," + text(d);
                       }))
        .subscribe(four);
    a_->send(1);
    d->send(true);
    four->request(Demand::max(1));
    EXPECT_EQ(four->values, (Texts{"1,-,-,1"}));

    a_->send(Completion<std::exception_ptr>::finished());
    EXPECT_FALSE(two->completion);
    b_->send(Completion<std::exception_ptr>::finished());
    EXPECT_TRUE(two->finished());
    EXPECT_FALSE(four->completion);
    c->send(Completion<std::exception_ptr>::finished());
    d->send(Completion<std::exception_ptr>::finished());
    EXPECT_TRUE(four->finished());
    EXPECT_FALSE(two->misordered || four->misordered);
}

TEST_F(ReduceLatestTests, AFailureEndsTheStreamAndCancelsTheOtherInputs) {
    int cancels = 0;
    const auto counting = handleEvents<int>({.receiveCancel = [&] { ++cancels; }});
    auto three = Recorder<std::string>::make();
    auto c = PassthroughSubject<int>::make();
    (a_ | counting |
     reduceLatest(b_, c,
                  [](const std::optional<int>& a, const std::optional<std::string>& b, const std::optional<int>&) {
                      return pair(a, b);
                  }))
        .subscribe(three);
    b_->send(Completion<std::exception_ptr>::failure(makeError("b failed")));
    a_->send(1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(errorMessage(three->completion), "b failed");
    EXPECT_EQ(three->values, (Texts{"-,-"}));
}

TEST_F(ReduceLatestTests, CancelReachesEveryInputAndNothingReachesTheDownstream) {
    int cancels = 0;
    const auto countingA = handleEvents<int>({.receiveCancel = [&] { ++cancels; }});
    const auto countingB = handleEvents<std::string>({.receiveCancel = [&] { ++cancels; }});
    auto recorder = Recorder<std::string>::make();
    (a_ | countingA | reduceLatest(b_ | countingB, pair)).subscribe(recorder);
    recorder->cancel();
    a_->send(1);
    a_->send(Completion<std::exception_ptr>::finished());
    b_->send(Completion<std::exception_ptr>::finished());
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(recorder->values, (Texts{"-,-"}));
    EXPECT_FALSE(recorder->completion);
}

TEST_F(ReduceLatestTests, SubscribersKeepTheirOwnNewestValues) {
    auto publisher = a_ | reduceLatest(b_, pair);
    auto first = Recorder<std::string>::make();
    publisher.subscribe(first);
    a_->send(1);
    auto second = Recorder<std::string>::make();
    publisher.subscribe(second);
    b_->send("x");
    EXPECT_EQ(first->values, (Texts{"-,-", "1,-", "1,x"}));
    EXPECT_EQ(second->values, (Texts{"-,-", "-,x"}));
    first->cancel();
    second->cancel();
}

// Inputs that end the stream while being attached: the subscription still comes before the completion.
TEST_F(ReduceLatestTests, InputsThatEndWhileBeingAttached) {
    auto failing = Recorder<std::string>::make();
    (Just<int>(1) | setFailureType() | reduceLatest(Fail<std::string>(makeError("at once")), pair)).subscribe(failing);
    EXPECT_EQ(failing->subscriptions, 1);
    EXPECT_EQ(errorMessage(failing->completion), "at once");
    EXPECT_TRUE(failing->values.empty());
    EXPECT_FALSE(failing->misordered);

    auto finishing = Recorder<std::string>::make();
    (Just<int>(1) | setFailureType() | reduceLatest(Just<std::string>("x") | setFailureType(), pair))
        .subscribe(finishing);
    EXPECT_EQ(finishing->subscriptions, 1);
    EXPECT_TRUE(finishing->finished());
    EXPECT_FALSE(finishing->misordered);
}

}  // namespace
}  // namespace quoril::CombineExtensions
