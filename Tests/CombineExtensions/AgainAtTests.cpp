#include "CombineExtensions/AgainAt.hpp"
#include "CombineExtensions/TestScheduler.hpp"

#include "Platform/Async/Executor.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace quoril::CombineExtensions {
namespace {

using namespace std::chrono_literals;
using testing::errorMessage;
using testing::makeError;
using testing::Recorder;
using Completion = quoril::Completion<std::exception_ptr>;
using Timed = AgainAtOutput<int>;
using Time = Scheduler::Time;

class AgainAtTest : public ::testing::Test {
protected:
    // A downstream asking for `initial` demand and returning `perValue` from each receive.
    std::shared_ptr<Recorder<Timed>> subscribe(Demand initial = Demand::unlimited(), Demand perValue = Demand::none()) {
        auto recorder = Recorder<Timed>::make(initial, perValue);
        (upstream | handleEvents<int>({.receiveCancel = [cancels = upstreamCancels] { ++*cancels; }}) |
         againAt(scheduler))
            .subscribe(recorder);
        return recorder;
    }
    void send(int value) {
        upstream->send(value);
        scheduler->advance(0s);
    }
    static std::vector<int> values(const std::shared_ptr<Recorder<Timed>>& recorder) {
        std::vector<int> result;
        for (const auto& [value, timer] : recorder->received()) result.push_back(value);
        return result;
    }
    static std::vector<Time> times(const std::shared_ptr<Recorder<Timed>>& recorder) {
        std::vector<Time> result;
        for (const auto& [value, timer] : recorder->received()) result.push_back(timer->now());
        return result;
    }

    std::shared_ptr<TestScheduler> scheduler = TestScheduler::dispatchQueueTest();
    const Time start = scheduler->now();
    std::shared_ptr<PassthroughSubject<int>> upstream = PassthroughSubject<int>::make();
    // Shared with the chain, which may outlive the fixture until the end-of-test cancels.
    std::shared_ptr<int> upstreamCancels = std::make_shared<int>(0);
};

TEST_F(AgainAtTest, DeliversEveryValueOnTheSchedulerWithANewTimer) {
    auto recorder = subscribe();
    upstream->send(1);
    EXPECT_TRUE(recorder->received().empty());  // only in an action of the scheduler
    scheduler->advance(0s);
    scheduler->advance(1s);
    send(2);
    scheduler->advance(1s);
    send(3);
    EXPECT_EQ(values(recorder), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times(recorder), (std::vector<Time>{start, start + 1s, start + 2s}));
    const auto received = recorder->received();
    EXPECT_NE(received[0].second, received[1].second);
}

TEST_F(AgainAtTest, HoldsOnlyTheNewestValueWhileThereIsNoDemand) {
    auto idle = subscribe(Demand::none());
    auto two = subscribe(Demand::max(2));
    send(1);
    send(2);
    send(3);
    EXPECT_TRUE(idle->received().empty());
    EXPECT_EQ(values(two), (std::vector<int>{1, 2}));

    idle->request(Demand::max(1));
    two->request(Demand::max(1));
    EXPECT_TRUE(idle->received().empty());  // the drain a request starts runs on the scheduler
    scheduler->advance(0s);
    EXPECT_EQ(values(idle), std::vector<int>{3});
    EXPECT_EQ(values(two), (std::vector<int>{1, 2, 3}));
}

TEST_F(AgainAtTest, RepublishesTheNewestValueAtTheAskedTimeAgainstDemand) {
    auto recorder = subscribe(Demand::max(2));
    send(1);
    recorder->received()[0].second->republish(start + 5s);
    scheduler->advance(2s);
    send(2);  // the second unit of demand
    scheduler->advance(3s);
    EXPECT_EQ(values(recorder), (std::vector<int>{1, 2}));  // due at 5 s, but no demand left: it waits

    recorder->request(Demand::max(1));
    scheduler->advance(0s);
    EXPECT_EQ(values(recorder), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(times(recorder).back(), start + 5s);
}

TEST_F(AgainAtTest, OnlyTheLastRepublishRequestIsInForce) {
    auto recorder = subscribe();
    recorder->onValue = [&](const Timed& timed) {
        if (timed.second->now() != start) return;
        timed.second->republish(start + 2s);
        timed.second->republish(start + 4s);
    };
    send(7);
    scheduler->advance(3s);
    EXPECT_EQ(values(recorder), std::vector<int>{7});
    scheduler->advance(1s);
    EXPECT_EQ(values(recorder), (std::vector<int>{7, 7}));
    EXPECT_EQ(times(recorder), (std::vector<Time>{start, start + 4s}));
    scheduler->run();
    EXPECT_EQ(values(recorder).size(), 2u);
}

TEST_F(AgainAtTest, CompletionEndsRepublishingAndDropsAHeldValue) {
    auto republishing = subscribe();
    auto held = subscribe(Demand::max(1));
    auto idle = subscribe(Demand::none());
    send(1);
    send(2);  // held for lack of demand by `held` and `idle`
    republishing->received()[0].second->republish(start + 1s);
    upstream->send(Completion::failure(makeError("broken")));
    scheduler->run();

    EXPECT_EQ(values(republishing), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(held), std::vector<int>{1});
    EXPECT_TRUE(idle->received().empty());
    for (const auto& recorder : {republishing, held, idle}) EXPECT_EQ(errorMessage(recorder->completion), "broken");

    // A republish asked for after the end schedules nothing.
    republishing->received()[0].second->republish(start + 10s);
    scheduler->run();
    EXPECT_EQ(values(republishing).size(), 2u);
}

TEST_F(AgainAtTest, CancelInsideReceiveStopsEverythingAndCancelsTheUpstream) {
    auto recorder = subscribe(Demand::unlimited(), Demand::max(5));
    std::shared_ptr<const AgainAtTimer> kept;
    recorder->onValue = [&](const Timed& timed) {
        kept = timed.second;
        timed.second->republish(start + 1s);
        recorder->cancel();
    };
    send(1);
    send(2);
    EXPECT_EQ(*upstreamCancels, 1);
    kept->republish(start + 2s);  // the subscription is gone: nothing
    scheduler->run();
    EXPECT_EQ(values(recorder), std::vector<int>{1});
    EXPECT_FALSE(recorder->completion.has_value());
}

TEST_F(AgainAtTest, DownstreamThatCancelsOnSubscriptionIsNeverServed) {
    class CancelsAtOnce final : public Subscriber<Timed, std::exception_ptr> {
    public:
        void receiveSubscription(std::shared_ptr<Subscription> subscription) override { subscription->cancel(); }
        Demand receive(Timed) override {
            ++received;
            return Demand::none();
        }
        void receiveCompletion(Completion) override { ++received; }
        int received = 0;
    };
    auto subscriber = std::make_shared<CancelsAtOnce>();
    (upstream | handleEvents<int>({.receiveRequest = [](Demand) { ADD_FAILURE() << "requested upstream"; }}) |
     againAt(scheduler))
        .subscribe(subscriber);
    send(1);
    upstream->send(Completion::finished());
    scheduler->run();
    EXPECT_EQ(subscriber->received, 0);
}

TEST_F(AgainAtTest, TimeOfADateIsTheSchedulerTimeAdvancedByItsDistanceAhead) {
    auto recorder = subscribe();
    send(1);
    const auto timer = recorder->received()[0].second;
    scheduler->advance(3s);  // time() reads the scheduler now, not the timer's stored time
    const auto now = scheduler->now();
    const auto wallNow = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());

    EXPECT_EQ(timer->time(wallNow - 1h), now);
    EXPECT_EQ(timer->time(Date::min()), now);
    const auto ahead = timer->time(wallNow + 10s);
    EXPECT_LE(ahead, now + 10s);
    EXPECT_GT(ahead, now + 5s);  // the wall clock was read twice, maybe far apart on a loaded machine

    // A date too far ahead for the scheduler's range is never.
    auto late = TestScheduler::make(Time::max() - 1h);
    AgainAtTimer lateTimer(late->now(), late, [](Time) {});
    EXPECT_EQ(lateTimer.time(Date::max()), Time::max());
}

TEST(AgainAtOnTheMainExecutor, RequestsFromAnotherThreadGetTheNewestValues) {
    auto upstream = PassthroughSubject<int>::make();
    auto recorder = Recorder<Timed>::make(Demand::none());
    (upstream | againAt(ExecutorScheduler::make(mainExecutor()))).subscribe(recorder);
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            upstream->send(i);
            recorder->request(Demand::max(1));
        }
        upstream->send(Completion::finished());
    });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!recorder->finished() && std::chrono::steady_clock::now() < limit) MainLoop::drain();
    producer.join();
    MainLoop::drain();

    std::vector<int> received;
    for (const auto& [value, timer] : recorder->received()) received.push_back(value);
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
    EXPECT_EQ(received.back(), 999);
    EXPECT_TRUE(recorder->finished());
}

}  // namespace
}  // namespace quoril::CombineExtensions
