#include "CombineExtensions/UIScheduler.hpp"

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quoril::CombineExtensions {
namespace {

using namespace std::chrono_literals;

// Runs the body as one item of the main executor.
template <class Body>
void onMain(Body body) {
    mainExecutor()->post(body);
    MainLoop::drain();
}

TEST(UIScheduler, RunsImmediateWorkInsideTheCallOnTheMainExecutorAndNested) {
    const auto& scheduler = UIScheduler::shared();
    EXPECT_EQ(scheduler, UIScheduler::shared());
    std::vector<std::string> events;
    onMain([&] {
        scheduler->schedule([&] {
            events.push_back("outer");
            scheduler->schedule([&] { events.push_back("inner"); });
            events.push_back("outer after inner");
        });
        events.push_back("caller");
    });
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "inner", "outer after inner", "caller"}));
}

TEST(UIScheduler, PostsImmediateWorkFromOtherThreadsToTheMainExecutor) {
    std::vector<std::string> events;
    bool onMainExecutor = true;
    const auto record = [&](std::string event) {
        return [&, event] {
            events.push_back(event);
            onMainExecutor = onMainExecutor && mainExecutor()->isCurrent();
        };
    };
    UIScheduler::shared()->schedule(record("from the test thread"));
    std::thread background([&] { UIScheduler::shared()->schedule(record("from a background thread")); });
    background.join();
    EXPECT_TRUE(events.empty());

    MainLoop::drain();
    EXPECT_EQ(events, (std::vector<std::string>{"from the test thread", "from a background thread"}));
    EXPECT_TRUE(onMainExecutor);
}

TEST(UIScheduler, DelayedWorkAlwaysGoesThroughTheMainExecutor) {
    const auto& scheduler = UIScheduler::shared();
    bool ran = false;
    bool ranInsideCall = false;
    onMain([&] {
        scheduler->schedule(scheduler->now() - 1s, scheduler->minimumTolerance(), [&] {
            ran = true;
            EXPECT_TRUE(mainExecutor()->isCurrent());
            MainLoop::stop();
        });
        ranInsideCall = ran;
    });
    EXPECT_FALSE(ranInsideCall);
    MainLoop::run();  // until the past-due action has come through the timer and stopped the loop
    EXPECT_TRUE(ran);
}

TEST(UIScheduler, ReceiveOnDeliversWithinTheSendOnTheMainExecutorAndLaterFromElsewhere) {
    auto subject = PassthroughSubject<int>::make();
    std::vector<int> values;
    auto token = subject | receiveOn(UIScheduler::shared()) |
                 sink([](const Completion<std::exception_ptr>&) {}, [&](int value) { values.push_back(value); });

    std::vector<int> seenAfterSend;
    onMain([&] {
        subject->send(1);
        seenAfterSend = values;
    });
    EXPECT_EQ(seenAfterSend, std::vector<int>{1});

    std::thread background([&] { subject->send(2); });
    background.join();
    EXPECT_EQ(values, std::vector<int>{1});
    MainLoop::drain();
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quoril::CombineExtensions
