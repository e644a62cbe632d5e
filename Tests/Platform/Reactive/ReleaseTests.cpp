// What a subscription lets go of: after a subscriber throws, and after a cancel.
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/Reactive.hpp"
#include "Recorder.hpp"
#include "VirtualScheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

namespace quoril {
namespace {

using testing::Recorder;
using testing::VirtualScheduler;

struct ThrowingCase {
    std::string name;
    std::function<AnyPublisher<int>(AnyPublisher<int>, std::shared_ptr<VirtualScheduler>)> make;
};

class ThrowingHandler : public ::testing::TestWithParam<ThrowingCase> {};

// A handler throws on the first value: that subscription alone ends, the error is logged, and sends go
// on, from the same thread and from another one, to a subscriber of the same publisher.
TEST_P(ThrowingHandler, EndsOnlyItsSubscriptionAndLeavesThePublisherWorking) {
    LogCapture log;
    auto subject = PassthroughSubject<int>::make();
    auto scheduler = VirtualScheduler::make();
    auto publisher = GetParam().make(subject, scheduler);
    int thrower = 0;
    auto throwing = publisher | sink([](const Completion<std::exception_ptr>&) {},
                                     [&](int) {
                                         ++thrower;
                                         throw std::runtime_error("handler broke");
                                     });
    auto steady = testing::record(publisher);

    subject->send(1);
    scheduler->advance(std::chrono::seconds(1));
    EXPECT_EQ(thrower, 1);
    EXPECT_TRUE(log.contains("subscriber threw"));

    subject->send(2);
    scheduler->advance(std::chrono::seconds(1));
    auto otherThread = std::async(std::launch::async, [&] { subject->send(3); });
    ASSERT_EQ(otherThread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    scheduler->advance(std::chrono::seconds(1));
    EXPECT_EQ(thrower, 1);
    EXPECT_EQ(steady->values, (std::vector<int>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, ThrowingHandler,
    ::testing::Values(ThrowingCase{"subject", [](AnyPublisher<int> source, auto) { return source; }},
                      ThrowingCase{"merge",
                                   [](AnyPublisher<int> source, auto) {
                                       AnyPublisher<int> never = Empty<int, std::exception_ptr>(false);
                                       return source | merge(never);
                                   }},
                      ThrowingCase{"throttle",
                                   [](AnyPublisher<int> source, std::shared_ptr<VirtualScheduler> scheduler) {
                                       return source | throttle(std::chrono::milliseconds(10), scheduler, true);
                                   }}),
    [](const auto& info) { return info.param.name; });

struct ReleaseCase {
    std::string name;
    std::function<AnyPublisher<int>(AnyPublisher<int>)> make;
};

class CancelReleases : public ::testing::TestWithParam<ReleaseCase> {};

// A subscriber that keeps its subscription is let go once it cancels: nothing of the chain holds it.
TEST_P(CancelReleases, TheDownstream) {
    auto subject = PassthroughSubject<int>::make();
    auto publisher = GetParam().make(subject);
    auto recorder = Recorder<int>::make();
    std::weak_ptr<Recorder<int>> watch = recorder;
    publisher.subscribe(recorder);
    recorder->subscription()->cancel();  // the recorder still holds its subscription
    recorder.reset();
    EXPECT_TRUE(watch.expired());
}

INSTANTIATE_TEST_SUITE_P(
    Operators, CancelReleases,
    ::testing::Values(
        ReleaseCase{"receiveOn", [](AnyPublisher<int> source) { return source | receiveOn(VirtualScheduler::make()); }},
        ReleaseCase{"handleEvents", [](AnyPublisher<int> source) { return source | handleEvents<int>({}); }},
        ReleaseCase{"catchError",
                    [](AnyPublisher<int> source) {
                        return source | catchError([](std::exception_ptr) {
                                   return AnyPublisher<int>(Empty<int, std::exception_ptr>());
                               });
                    }},
        ReleaseCase{"share", [](AnyPublisher<int> source) { return source | share(); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quoril
