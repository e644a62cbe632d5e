#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Reactive/Debounce.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Platform/Reactive/Throttle.hpp"
#include "Recorder.hpp"
#include "VirtualScheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <numeric>
#include <string>
#include <thread>

namespace quoril {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;
using testing::VirtualScheduler;

// Counts events that happen on other threads, and waits (with a generous limit) until enough have.
class Counter {
public:
    void hit() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(Scheduler, StrideFromSeconds) {
    struct Case {
        double seconds;
        Scheduler::Stride stride;
    };
    const Case cases[] = {
        {0, 0ns},
        {1.5, 1500ms},
        {0.000000001, 1ns},
        {0.0000000014, 1ns},
        {-2, -2s},
        {std::nan(""), 0ns},
        {1e300, Scheduler::Stride::max()},
        {-1e300, Scheduler::Stride::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(Scheduler::seconds(c.seconds), c.stride) << c.seconds;
}

TEST(Scheduler, AdvancedSaturatesAtTheEndsOfTime) {
    const Scheduler::Time start(5s);
    EXPECT_EQ(Scheduler::advanced(start, 2s), Scheduler::Time(7s));
    EXPECT_EQ(Scheduler::advanced(start, -2s), Scheduler::Time(3s));
    EXPECT_EQ(Scheduler::advanced(start, Scheduler::Stride::max()), Scheduler::Time::max());
    EXPECT_EQ(Scheduler::advanced(Scheduler::Time(-5s), Scheduler::Stride::min()), Scheduler::Time::min());
}

TEST(ExecutorScheduler, RunsActionsOnItsExecutorAtTheirTime) {
    auto queue = makeSerialQueue("reactive.test");
    auto clock = std::make_shared<VirtualClock>();
    auto scheduler = ExecutorScheduler::make(queue, clock);
    Counter ran;
    std::atomic<bool> onQueue{true};
    const auto check = [&] {
        if (!queue->isCurrent()) onQueue = false;
        ran.hit();
    };

    scheduler->schedule(check);
    ASSERT_TRUE(ran.waitFor(1));

    scheduler->schedule(scheduler->now() + 2s, scheduler->minimumTolerance(), check);
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(1s);
    EXPECT_EQ(ran.count(), 1);
    clock->advance(1s);
    ASSERT_TRUE(ran.waitFor(2));

    Counter repeated;
    auto token = scheduler->schedule(scheduler->now() + 1s, 1s, 0ns, [&] { repeated.hit(); });
    for (int tick = 1; tick <= 3; ++tick) {
        ASSERT_TRUE(clock->waitForPending(1));
        clock->advance(1s);
        ASSERT_TRUE(repeated.waitFor(tick));
    }
    ASSERT_TRUE(clock->waitForPending(1));
    token.cancel();
    clock->advance(5s);
    scheduler->schedule(check);  // queued behind anything the advance posted
    ASSERT_TRUE(ran.waitFor(3));
    EXPECT_EQ(repeated.count(), 3);
    EXPECT_TRUE(onQueue);
}

TEST(ReceiveOn, DeliversOnTheMainExecutorInOrder) {
    auto subject = PassthroughSubject<int>::make();
    auto main = ExecutorScheduler::make(mainExecutor());
    std::vector<int> values;
    bool onMain = true;
    bool finished = false;
    auto token = subject | receiveOn(main) |
                 sink(
                     [&](const Completion<std::exception_ptr>& c) {
                         finished = c.isFinished();
                         onMain = onMain && mainExecutor()->isCurrent();
                     },
                     [&](int value) {
                         values.push_back(value);
                         onMain = onMain && mainExecutor()->isCurrent();
                     });
    std::thread sender([&] {
        for (int i = 0; i < 100; ++i) subject->send(i);
        subject->send(Completion<std::exception_ptr>::finished());
    });
    sender.join();
    EXPECT_TRUE(values.empty());  // nothing runs until the main executor does
    MainLoop::drain();
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(onMain);
}

TEST(ReceiveOn, SerialOnAPoolAndDeliversOnASerialQueue) {
    for (const auto& executor : {taskPool(), makeSerialQueue("reactive.receive")}) {
        auto subject = PassthroughSubject<int>::make();
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false}, onExecutor{true};
        std::vector<int> values;
        Counter done;
        auto token = subject | receiveOn(ExecutorScheduler::make(executor)) |
                     sink([&](const Completion<std::exception_ptr>&) { done.hit(); },
                          [&](int value) {
                              if (inside.fetch_add(1) != 0) overlapped = true;
                              if (executor != taskPool() && !executor->isCurrent()) onExecutor = false;
                              values.push_back(value);
                              inside.fetch_sub(1);
                          });
        for (int i = 0; i < 1000; ++i) subject->send(i);
        subject->send(Completion<std::exception_ptr>::finished());
        ASSERT_TRUE(done.waitFor(1));
        EXPECT_FALSE(overlapped);
        EXPECT_TRUE(onExecutor);
        ASSERT_EQ(values.size(), 1000u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
}

TEST(ReceiveOn, RequestsGoUpstreamAtOnceAndCancelDropsWhatIsQueued) {
    auto scheduler = VirtualScheduler::make();
    auto subject = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make(Demand::none());
    (subject | receiveOn(scheduler)).subscribe(recorder);
    EXPECT_EQ(recorder->subscriptions, 1);  // handed over without the scheduler
    subject->send(1);                       // no demand yet: dropped by the subject
    recorder->request(Demand::max(2));
    subject->send(2);
    subject->send(3);
    subject->send(4);
    EXPECT_TRUE(recorder->values.empty());
    scheduler->advance(0s);
    EXPECT_EQ(recorder->values, (std::vector<int>{2, 3}));

    recorder->request(Demand::max(1));
    subject->send(5);
    recorder->cancel();
    scheduler->advance(0s);
    EXPECT_EQ(recorder->values, (std::vector<int>{2, 3}));
}

TEST(Debounce, SendsAValueOnceTheDueTimeHasPassedWithoutANewerOne) {
    auto scheduler = VirtualScheduler::make();
    auto subject = PassthroughSubject<int>::make();
    auto recorder = Recorder<int>::make();
    (subject | debounce(300ms, scheduler)).subscribe(recorder);
    subject->send(1);
    scheduler->advance(100ms);
    subject->send(2);
    scheduler->advance(250ms);
    EXPECT_TRUE(recorder->values.empty());
    scheduler->advance(50ms);
    EXPECT_EQ(recorder->values, std::vector<int>{2});
    subject->send(3);
    scheduler->advance(300ms);
    EXPECT_EQ(recorder->values, (std::vector<int>{2, 3}));

    subject->send(4);  // still waiting for its time when the upstream finishes: dropped
    subject->send(Completion<std::exception_ptr>::finished());
    EXPECT_FALSE(recorder->completion);
    scheduler->advance(0s);
    EXPECT_TRUE(recorder->finished());
    scheduler->advance(1s);
    EXPECT_EQ(recorder->values, (std::vector<int>{2, 3}));
}

// A value due while the subscriber has no demand is dropped, not kept to be sent stale on its next request.
TEST(Debounce, AndThrottleDropAValueDueWithoutDemand) {
    struct Case {
        std::string name;
        std::function<AnyPublisher<int, std::exception_ptr>(AnyPublisher<int, std::exception_ptr>,
                                                            std::shared_ptr<Scheduler>)>
            apply;
    };
    const std::vector<Case> cases = {
        {"debounce", [](auto upstream, auto scheduler) { return upstream | debounce(10ms, scheduler); }},
        {"throttle latest", [](auto upstream, auto scheduler) { return upstream | throttle(10ms, scheduler, true); }},
        {"throttle first", [](auto upstream, auto scheduler) { return upstream | throttle(10ms, scheduler, false); }},
    };
    for (const auto& c : cases) {
        auto scheduler = VirtualScheduler::make();
        auto subject = PassthroughSubject<int>::make();
        auto recorder = Recorder<int>::make(Demand::none());
        c.apply(eraseToAnyPublisher(subject), scheduler).subscribe(recorder);
        subject->send(1);
        scheduler->advance(20ms);
        subject->send(2);
        scheduler->advance(20ms);
        recorder->request(Demand::max(1));
        scheduler->advance(20ms);
        EXPECT_TRUE(recorder->values.empty()) << c.name;
        subject->send(3);
        scheduler->advance(20ms);
        EXPECT_EQ(recorder->values, std::vector<int>{3}) << c.name;
        subject->send(4);  // the one request is met
        scheduler->advance(20ms);
        recorder->request(Demand::max(1));
        scheduler->advance(20ms);
        EXPECT_EQ(recorder->values, std::vector<int>{3}) << c.name;
    }
}

// A stride of "never" (seconds beyond the range saturate) waits for ever instead of overflowing the clock.
TEST(Debounce, AndThrottleWithAHugeStrideWaitForEver) {
    const auto never = Scheduler::seconds(1e300);
    auto scheduler = VirtualScheduler::make();
    auto subject = PassthroughSubject<int>::make();
    auto debounced = Recorder<int>::make();
    auto throttled = Recorder<int>::make();
    (subject | debounce(never, scheduler)).subscribe(debounced);
    (subject | throttle(never, scheduler, true)).subscribe(throttled);
    subject->send(1);
    scheduler->advance(0s);
    subject->send(2);
    scheduler->advance(24h * 365 * 100);
    EXPECT_TRUE(debounced->values.empty());
    EXPECT_EQ(throttled->values, std::vector<int>{1});
}

TEST(Throttle, FirstValueAtOnceThenOnePerInterval) {
    struct Case {
        bool latest;
        std::vector<int> expected;
    };
    for (const auto& c : {Case{true, {1, 3, 4, 6}}, Case{false, {1, 2, 4, 5}}}) {
        auto scheduler = VirtualScheduler::make();
        auto subject = PassthroughSubject<int>::make();
        auto recorder = Recorder<int>::make();
        (subject | throttle(100ms, scheduler, c.latest)).subscribe(recorder);
        subject->send(1);
        scheduler->advance(0s);
        EXPECT_EQ(recorder->values, std::vector<int>{1});
        scheduler->advance(10ms);
        subject->send(2);
        scheduler->advance(10ms);
        subject->send(3);
        scheduler->advance(80ms);   // the interval ends: one of 2 and 3
        scheduler->advance(150ms);  // an interval with no value ends the throttling
        subject->send(4);           // so this one goes at once
        scheduler->advance(0s);
        subject->send(5);
        subject->send(6);
        scheduler->advance(100ms);
        EXPECT_EQ(recorder->values, c.expected) << c.latest;
    }
}

// The platform's observable behaviour, event by event: each step is "send N", "finish" or "fail" at a
// time in milliseconds; the result lists what the subscriber saw and when.
TEST(Throttle, MatchesThePlatformCaseByCase) {
    struct Step {
        int at;
        std::string event;
    };
    struct Case {
        std::string name;
        bool latest;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"burst before the first emission, latest", true, {{0, "1"}, {0, "2"}, {0, "3"}}, {"3@0"}},
        {"burst before the first emission, first", false, {{0, "1"}, {0, "2"}, {0, "3"}}, {"1@0"}},
        {"spaced values go at once", true, {{0, "1"}, {150, "2"}, {300, "3"}}, {"1@0", "2@150", "3@300"}},
        {"a value inside the interval waits for its end", true, {{0, "1"}, {30, "2"}}, {"1@0", "2@100"}},
        {"latest of an interval", true, {{0, "1"}, {10, "2"}, {20, "3"}}, {"1@0", "3@100"}},
        {"first of an interval", false, {{0, "1"}, {10, "2"}, {20, "3"}}, {"1@0", "2@100"}},
        {"the interval counts from the last emission",
         true,
         {{0, "1"}, {130, "2"}, {140, "3"}},
         {"1@0", "2@130", "3@230"}},
        {"a held value goes before the completion, latest",
         true,
         {{0, "1"}, {10, "2"}, {20, "finish"}},
         {"1@0", "2@100", "finished@100"}},
        {"a held value goes before the completion, first",
         false,
         {{0, "1"}, {10, "2"}, {20, "3"}, {30, "finish"}},
         {"1@0", "2@100", "finished@100"}},
        {"a held value goes before the failure",
         true,
         {{0, "1"}, {10, "2"}, {20, "fail"}},
         {"1@0", "2@100", "failed@100"}},
        {"nothing held: the completion goes at once", true, {{0, "1"}, {50, "finish"}}, {"1@0", "finished@50"}},
    };
    for (const auto& c : cases) {
        auto scheduler = VirtualScheduler::make();
        const auto start = scheduler->now();
        auto subject = PassthroughSubject<int>::make();
        std::vector<std::string> seen;
        auto at = [&] {
            return "@" + std::to_string(
                             std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->now() - start).count());
        };
        auto token = subject | throttle(100ms, scheduler, c.latest) |
                     sink(
                         [&](const Completion<std::exception_ptr>& completion) {
                             seen.push_back((completion.isFinished() ? "finished" : "failed") + at());
                         },
                         [&](int value) { seen.push_back(std::to_string(value) + at()); });
        for (const auto& step : c.steps) {
            // Steps at the same time come before anything scheduled runs.
            const auto due = start + std::chrono::milliseconds(step.at);
            if (due > scheduler->now()) scheduler->advance(due - scheduler->now());
            if (step.event == "finish") {
                subject->send(Completion<std::exception_ptr>::finished());
            } else if (step.event == "fail") {
                subject->send(Completion<std::exception_ptr>::failure(testing::makeError("broken")));
            } else {
                subject->send(std::stoi(step.event));
            }
        }
        scheduler->advance(1s);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quoril
