#include "CombineExtensions/ThrottleWhile.hpp"

#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quoril::CombineExtensions {
namespace {

using quoril::testing::errorMessage;
using quoril::testing::makeError;
using quoril::testing::Recorder;
using Values = std::vector<int>;

struct Scenario {
    const char* name;
    bool latest;
    // A number is an upstream value; T and F are the regulator's values, RE its finish and RX its failure;
    // E is the upstream's finish.
    const char* events;
    Values sent;
    const char* completion;  // "", "finished" or the failure's message
};

class ThrottleWhileTests : public ::testing::TestWithParam<Scenario> {};

TEST_P(ThrottleWhileTests, SendsWhatTheRegulatorLetsThrough) {
    const auto& scenario = GetParam();
    auto upstream = PassthroughSubject<int>::make();
    auto regulator = PassthroughSubject<bool>::make();
    int upstreamCancels = 0;
    auto recorder = Recorder<int>::make();
    (upstream | handleEvents<int>({.receiveCancel = [&] { ++upstreamCancels; }}) | throttle(regulator, scenario.latest))
        .subscribe(recorder);

    std::istringstream events(scenario.events);
    for (std::string event; events >> event;) {
        if (event == "T" || event == "F") {
            regulator->send(event == "T");
        } else if (event == "RE") {
            regulator->send(Completion<std::exception_ptr>::finished());
        } else if (event == "RX") {
            regulator->send(Completion<std::exception_ptr>::failure(makeError("regulator failed")));
        } else if (event == "E") {
            upstream->send(Completion<std::exception_ptr>::finished());
        } else {
            upstream->send(std::stoi(event));
        }
    }
    EXPECT_EQ(recorder->values, scenario.sent);
    const std::string completion = !recorder->completion                ? ""
                                   : recorder->completion->isFinished() ? "finished"
                                                                        : errorMessage(recorder->completion);
    EXPECT_EQ(completion, scenario.completion);
    if (completion == "regulator failed") {
        EXPECT_EQ(upstreamCancels, 1);
    }
    EXPECT_FALSE(recorder->misordered);
    recorder->cancel();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ThrottleWhileTests,
    ::testing::Values(Scenario{"RegulatorSilent", true, "1 2", {1, 2}, ""},
                      Scenario{"HeldFromTheStart", true, "T 1 F", {1}, ""},
                      Scenario{"LatestOfTheHold", true, "0 T 1 2 3 F 4", {0, 3, 4}, ""},
                      Scenario{"FirstOfTheHold", false, "0 T 1 2 3 F 4", {0, 1, 4}, ""},
                      Scenario{"EmptyHoldSendsNothing", true, "1 T F", {1}, ""},
                      Scenario{"EmptyHoldAfterAHoldSendsNothing", false, "1 T 2 F T F", {1, 2}, ""},
                      Scenario{"RepeatedFalseResendsTheValue", true, "1 F F 2 F", {1, 1, 1, 2, 2}, ""},
                      Scenario{"FinishDropsTheHeldValue", true, "1 T 2 E", {1}, "finished"},
                      Scenario{"RegulatorFinishedWhileTrue", true, "T RE 1 2", {}, ""},
                      Scenario{"RegulatorFinishedWhileTrueThenUpstream", true, "T RE 1 E", {}, "finished"},
                      Scenario{"RegulatorFinishedWhileFalse", true, "T F RE 1 2 E", {1, 2}, "finished"},
                      Scenario{"RegulatorFailure", true, "1 RX 2", {1}, "regulator failed"}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

TEST(ThrottleWhile, SubscribersHaveTheirOwnStateAndAttachment) {
    auto upstream = PassthroughSubject<int>::make();
    auto regulator = PassthroughSubject<bool>::make();
    auto publisher = upstream | throttle(regulator, true);
    auto first = Recorder<int>::make();
    publisher.subscribe(first);
    regulator->send(true);
    upstream->send(1);
    auto second = Recorder<int>::make();
    publisher.subscribe(second);
    upstream->send(2);
    EXPECT_TRUE(first->values.empty());
    EXPECT_EQ(second->values, (Values{2}));
    regulator->send(false);
    EXPECT_EQ(first->values, (Values{2}));
    EXPECT_EQ(second->values, (Values{2, 2}));

    // Cancelling one leaves the other going.
    first->cancel();
    regulator->send(true);
    upstream->send(3);
    regulator->send(false);
    EXPECT_EQ(first->values, (Values{2}));
    EXPECT_EQ(second->values, (Values{2, 2, 3}));
    second->cancel();
}

}  // namespace
}  // namespace quoril::CombineExtensions
