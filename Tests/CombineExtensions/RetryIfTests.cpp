#include "CombineExtensions/RetryIf.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include <gtest/gtest.h>

namespace quoril::CombineExtensions {
namespace {

using namespace std::chrono_literals;
using quoril::testing::errorMessage;
using quoril::testing::makeError;
using quoril::testing::Recorder;
using Values = std::vector<int>;

// Every subscription gets a subject of its own, so a test drives each attempt separately and sees what
// was asked of it.
class Attempts final : public Publisher<int, std::exception_ptr> {
public:
    void receive(std::shared_ptr<Subscriber<int, std::exception_ptr>> subscriber) override {
        auto subject = PassthroughSubject<int>::make();
        const auto index = subjects.size();
        subjects.push_back(subject);
        requests.emplace_back();
        cancelled.push_back(false);
        (subject | handleEvents<int>({.receiveCancel = [this, index] { cancelled[index] = true; },
                                      .receiveRequest = [this, index](Demand d) { requests[index].push_back(d); }}))
            .subscribe(subscriber);
    }
    void fail(const std::string& message) {
        subjects.back()->send(Completion<std::exception_ptr>::failure(makeError(message)));
    }

    std::vector<std::shared_ptr<PassthroughSubject<int>>> subjects;
    std::vector<std::vector<Demand>> requests;
    std::vector<bool> cancelled;
};

// Records the delay and tolerance of every timed action, and runs them on the test scheduler's time.
class RecordingScheduler final : public Scheduler {
public:
    Time now() const override { return clock->now(); }
    Stride minimumTolerance() const override { return 7ns; }
    void schedule(Action action) override { clock->schedule(std::move(action)); }
    void schedule(Time date, Stride tolerance, Action action) override {
        delays.push_back(date - clock->now());
        tolerances.push_back(tolerance);
        clock->schedule(date, tolerance, std::move(action));
    }
    AnyCancellable schedule(Time date, Stride interval, Stride tolerance, Action action) override {
        return clock->schedule(date, interval, tolerance, std::move(action));
    }

    std::shared_ptr<TestScheduler> clock = TestScheduler::dispatchQueueTest();
    std::vector<Stride> delays;
    std::vector<Stride> tolerances;
};

class RetryIfTests : public ::testing::Test {
protected:
    std::shared_ptr<Attempts> upstream_ = std::make_shared<Attempts>();
    std::shared_ptr<RecordingScheduler> scheduler_ = std::make_shared<RecordingScheduler>();
    const std::function<bool(const std::exception_ptr&)> onlyBusy_ = [](const std::exception_ptr& error) {
        return errorMessage(std::optional(Completion<std::exception_ptr>::failure(error))) == "busy";
    };
};

TEST_F(RetryIfTests, AcceptedFailuresAreRetriedAfterTheDelayOfTheirNumber) {
    std::vector<std::int64_t> numbers;
    auto recorder = Recorder<int>::make(Demand::max(5));
    (AnyPublisher<int>(upstream_) | retryIf(
                                        onlyBusy_,
                                        [&](std::int64_t n) {
                                            numbers.push_back(n);
                                            return n * 10ms;
                                        },
                                        scheduler_))
        .subscribe(recorder);

    for (int attempt = 1; attempt <= 3; ++attempt) {
        upstream_->fail("busy");
        EXPECT_EQ(upstream_->subjects.size(), static_cast<std::size_t>(attempt));
        scheduler_->clock->advance(attempt * 10ms - 1ns);
        EXPECT_EQ(upstream_->subjects.size(), static_cast<std::size_t>(attempt));
        scheduler_->clock->advance(1ns);
        EXPECT_EQ(upstream_->subjects.size(), static_cast<std::size_t>(attempt + 1));
    }
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(scheduler_->tolerances, (std::vector<Scheduler::Stride>{7ns, 7ns, 7ns}));

    // A value passed on starts the numbering again; the new attempt is asked for what is still owed.
    upstream_->subjects.back()->send(1);
    upstream_->subjects.back()->send(2);
    upstream_->fail("busy");
    scheduler_->clock->advance(10ms);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 1}));
    EXPECT_EQ(upstream_->requests.back(), (std::vector<Demand>{Demand::max(3)}));
    upstream_->subjects.back()->send(3);
    EXPECT_EQ(recorder->values, (Values{1, 2, 3}));
    EXPECT_EQ(recorder->subscriptions, 1);
    EXPECT_FALSE(recorder->completion);
    recorder->cancel();
}

TEST_F(RetryIfTests, FinishesAndRejectedFailuresEndTheStreamAtOnce) {
    auto rejected = Recorder<int>::make();
    (AnyPublisher<int>(upstream_) | retryIf(onlyBusy_, 10ms, scheduler_)).subscribe(rejected);
    upstream_->fail("broken");
    EXPECT_EQ(errorMessage(rejected->completion), "broken");

    auto finished = Recorder<int>::make();
    (AnyPublisher<int>(upstream_) | retry([](std::int64_t) { return 10ms; }, scheduler_, 3ns)).subscribe(finished);
    upstream_->fail("anything");
    scheduler_->clock->advance(10ms);
    upstream_->subjects.back()->send(Completion<std::exception_ptr>::finished());
    EXPECT_TRUE(finished->finished());
    EXPECT_EQ(scheduler_->delays, (std::vector<Scheduler::Stride>{10ms}));
    EXPECT_EQ(scheduler_->tolerances, (std::vector<Scheduler::Stride>{3ns}));
    EXPECT_EQ(upstream_->subjects.size(), 3u);
}

// The upstream's work (a database transaction) starts on subscription: a stream cancelled while it waits
// must not start it again.
TEST_F(RetryIfTests, CancelDuringTheDelaySubscribesNothingMore) {
    auto recorder = Recorder<int>::make();
    (AnyPublisher<int>(upstream_) | retryIf(onlyBusy_, 10ms, scheduler_)).subscribe(recorder);
    upstream_->fail("busy");
    recorder->cancel();
    scheduler_->clock->advance(1s);
    EXPECT_EQ(upstream_->subjects.size(), 1u);
    EXPECT_FALSE(recorder->completion);
}

TEST_F(RetryIfTests, CancelAndLostValues) {
    auto recorder = Recorder<int>::make(Demand::max(1));
    (AnyPublisher<int>(upstream_) | retryIf(onlyBusy_, 10ms, scheduler_)).subscribe(recorder);
    upstream_->subjects.back()->send(1);
    upstream_->subjects.back()->send(2);  // no demand: lost
    recorder->request(Demand::max(1));
    upstream_->subjects.back()->send(3);
    EXPECT_EQ(recorder->values, (Values{1, 3}));

    recorder->cancel();
    EXPECT_TRUE(upstream_->cancelled.back());
    upstream_->fail("busy");
    scheduler_->clock->advance(1s);
    EXPECT_EQ(upstream_->subjects.size(), 1u);
    EXPECT_FALSE(recorder->completion);
}

TEST_F(RetryIfTests, NegativeDelaysAreNoneAndHugeOnesNever) {
    auto recorder = Recorder<int>::make();
    (AnyPublisher<int>(upstream_) |
     retryIf(
         onlyBusy_, [](std::int64_t n) { return n == 1 ? -5s : Scheduler::Stride::max(); }, scheduler_))
        .subscribe(recorder);
    upstream_->fail("busy");
    scheduler_->clock->advance(0s);
    EXPECT_EQ(upstream_->subjects.size(), 2u);
    upstream_->fail("busy");
    scheduler_->clock->advance(std::chrono::hours(24 * 365 * 100));
    EXPECT_EQ(upstream_->subjects.size(), 2u);
    EXPECT_FALSE(recorder->completion);
    recorder->cancel();
}

}  // namespace
}  // namespace quoril::CombineExtensions
