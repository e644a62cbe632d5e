#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/DropFirst.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Scan.hpp"
#include "Platform/Reactive/SetFailureType.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Platform/Reactive/TryMap.hpp"
#include "Recorder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quoril {
namespace {

using testing::record;
using testing::Recorder;

TEST(Operators, TransformValuesAndPassTheCompletion) {
    auto subject = PassthroughSubject<int>::make();
    auto mapped = record(subject | map([](int value) { return std::to_string(value * 10); }));
    auto compact = record(subject | compactMap([](int value) -> std::optional<int> {
                              if (value % 2 == 0) return std::nullopt;
                              return value;
                          }));
    auto filtered = record(subject | filter([](int value) { return value > 2; }));
    auto distinct = record(subject | removeDuplicates());
    auto scanned = record(
        subject | scan(std::string(), [](const std::string& text, int value) { return text + std::to_string(value); }));
    auto dropped = record(subject | dropFirst(2));
    for (int value : {1, 1, 2, 3, 3, 4}) subject->send(value);
    subject->send(Completion<std::exception_ptr>::failure(testing::makeError("stop")));

    EXPECT_EQ(mapped->values, (std::vector<std::string>{"10", "10", "20", "30", "30", "40"}));
    EXPECT_EQ(compact->values, (std::vector<int>{1, 1, 3, 3}));
    EXPECT_EQ(filtered->values, (std::vector<int>{3, 3, 4}));
    EXPECT_EQ(distinct->values, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(scanned->values, (std::vector<std::string>{"1", "11", "112", "1123", "11233", "112334"}));
    EXPECT_EQ(dropped->values, (std::vector<int>{2, 3, 3, 4}));
    for (const auto& recorder : {compact, filtered, distinct, dropped}) {
        EXPECT_EQ(testing::errorMessage(recorder->completion), "stop");
    }
    EXPECT_EQ(testing::errorMessage(mapped->completion), "stop");
}

// A dropped value hands its unit of demand back upstream, so the downstream's demand counts only
// what it receives.
TEST(Operators, DroppedValuesUseNoDemand) {
    auto subject = PassthroughSubject<int>::make();
    auto filtered = record(subject | filter([](int value) { return value % 2 == 0; }), Demand::max(2));
    auto compact = record(
        subject | compactMap([](int value) { return value % 2 == 0 ? std::optional<int>(value) : std::nullopt; }),
        Demand::max(2));
    auto distinct = record(subject | map([](int value) { return value / 2; }) | removeDuplicates(), Demand::max(2));
    auto dropped = record(subject | dropFirst(3), Demand::max(2));
    for (int value = 1; value <= 8; ++value) subject->send(value);
    EXPECT_EQ(filtered->values, (std::vector<int>{2, 4}));
    EXPECT_EQ(compact->values, (std::vector<int>{2, 4}));
    EXPECT_EQ(distinct->values, (std::vector<int>{0, 1}));
    EXPECT_EQ(dropped->values, (std::vector<int>{4, 5}));
}

TEST(Operators, RemoveDuplicatesWithAPredicateAndStatePerSubscription) {
    auto subject = PassthroughSubject<std::string>::make();
    auto publisher = subject | removeDuplicates([](const std::string& previous, const std::string& current) {
                         return previous.size() == current.size();
                     });
    auto first = record(publisher);
    subject->send("a");
    subject->send("b");
    auto second = record(publisher);
    subject->send("c");
    subject->send("dd");
    EXPECT_EQ(first->values, (std::vector<std::string>{"a", "dd"}));
    EXPECT_EQ(second->values, (std::vector<std::string>{"c", "dd"}));
}

TEST(Operators, CancelThroughAChainReachesTheSubject) {
    auto subject = PassthroughSubject<int>::make();
    auto recorder = record(subject | map([](int value) { return value + 1; }) | filter([](int) { return true; }));
    subject->send(1);
    recorder->cancel();
    subject->send(2);
    EXPECT_EQ(recorder->values, std::vector<int>{2});
}

TEST(Operators, SetFailureTypeJoinsANeverFailingPublisherWithFailingOnes) {
    AnyPublisher<int> failing = Just(5) | setFailureType();
    auto recorder = record(failing);
    EXPECT_EQ(recorder->values, std::vector<int>{5});
    EXPECT_TRUE(recorder->finished());
}

TEST(HandleEvents, CallsEachHookBeforeTheEventMovesOn) {
    auto subject = PassthroughSubject<int>::make();
    std::vector<std::string> events;
    auto recorder = Recorder<int>::make(Demand::max(2));
    recorder->onValue = [&](int value) { events.push_back("downstream " + std::to_string(value)); };
    (subject |
     handleEvents<int>({
         .receiveSubscription = [&](const auto&) { events.push_back("subscription"); },
         .receiveOutput = [&](int value) { events.push_back("output " + std::to_string(value)); },
         .receiveCompletion = [&](const auto& c) { events.push_back(c.isFinished() ? "finished" : "failed"); },
         .receiveCancel = [&] { events.push_back("cancel"); },
         .receiveRequest = [&](Demand d) { events.push_back("request " + std::to_string(d.count())); },
     }))
        .subscribe(recorder);
    subject->send(1);
    recorder->cancel();
    recorder->cancel();
    subject->send(2);
    EXPECT_EQ(events, (std::vector<std::string>{"subscription", "request 2", "output 1", "downstream 1", "cancel"}));

    events.clear();
    auto completing = Recorder<int>::make();
    (Just(1) | setFailureType() |
     handleEvents<int>({.receiveCompletion = [&](const auto&) { events.push_back("finished"); }}))
        .subscribe(completing);
    EXPECT_EQ(events, std::vector<std::string>{"finished"});
    EXPECT_TRUE(completing->finished());
}

TEST(Sink, ReentrantCancelFromTheValueHandlerStopsDelivery) {
    auto subject = PassthroughSubject<int, Never>::make();
    std::vector<int> values;
    AnyCancellable token;
    token = subject | map([](int value) { return value; }) | sink([&](int value) {
                values.push_back(value);
                token.cancel();
            });
    subject->send(1);
    subject->send(2);
    EXPECT_EQ(values, std::vector<int>{1});
}

TEST(TryMap, AThrowingTransformFailsTheStreamAndCancelsTheUpstream) {
    auto subject = PassthroughSubject<int, Never>::make();
    int cancels = 0;
    auto counted = subject | handleEvents<int, Never>({.receiveCancel = [&] { ++cancels; }});
    auto recorder = record(counted | tryMap([](int value) {
                               if (value == 2) throw std::runtime_error("two");
                               return value * 10;
                           }));
    subject->send(1);
    subject->send(2);
    subject->send(3);
    EXPECT_EQ(recorder->values, std::vector<int>{10});
    EXPECT_EQ(testing::errorMessage(recorder->completion), "two");
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(recorder->misordered);

    auto finishing = record(AnyPublisher<int, Never>(Just(4)) | tryMap([](int value) { return value + 1; }));
    EXPECT_EQ(finishing->values, std::vector<int>{5});
    EXPECT_TRUE(finishing->finished());
}

}  // namespace
}  // namespace quoril
