#include "Platform/Async/AsyncTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quoril {
namespace {

using namespace std::chrono_literals;

Task<std::string> sleeper(std::shared_ptr<VirtualClock> clock, std::chrono::seconds duration, std::string name) {
    try {
        co_await Task<>::sleep(duration, clock);
    } catch (const CancellationError&) {
        co_return name + " cancelled";
    }
    if (name == "failing") throw TimeoutError();
    co_return name;
}

// Children start by being posted to the pool, so each runs on a thread of its own at once: four children
// that each wait until all four run must all meet.
TEST(TaskGroup, ChildrenRunSideBySide) {
    static constexpr int children = 4;
    auto met = MainLoop::runUntilComplete([]() -> Task<int> {
        auto together = std::make_shared<Rendezvous>(children);
        auto meet = [together]() -> Task<bool> { co_return together->arriveAndWait(); };
        auto body = [meet](TaskGroup<bool>& group) -> Task<int> {
            for (int i = 0; i < children; ++i) group.addTask(meet);
            int met = 0;
            for (;;) {
                auto ended = co_await group.next();
                if (!ended) break;
                met += *ended ? 1 : 0;
            }
            co_return met;
        };
        auto counted = co_await withTaskGroup<bool>(body);
        co_return counted;
    }());
    EXPECT_EQ(met, children);
}

TEST(TaskGroup, CancellingTheOwningTaskCancelsEveryChild) {
    auto clock = std::make_shared<VirtualClock>();
    auto owner = startTask(
        [](std::shared_ptr<VirtualClock> clock) -> Task<std::vector<std::string>> {
            auto collect = [clock](TaskGroup<std::string>& group) -> Task<std::vector<std::string>> {
                for (auto name : {"a", "b", "c"}) group.addTask(sleeper, clock, 1h, std::string(name));
                std::vector<std::string> names;
                for (;;) {
                    auto name = co_await group.next();
                    if (!name) break;
                    names.push_back(*name);
                }
                co_return names;
            };
            auto collected = co_await withTaskGroup<std::string>(collect);
            std::sort(collected.begin(), collected.end());
            co_return collected;
        },
        clock);
    ASSERT_TRUE(clock->waitForPending(3));
    owner.cancel();
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(owner)),
              (std::vector<std::string>{"a cancelled", "b cancelled", "c cancelled"}));
}

TEST(TaskGroup, NextGivesOutcomesInTheOrderChildrenEndAndCancelAllSparesTheOwner) {
    auto clock = std::make_shared<VirtualClock>();
    auto log = std::make_shared<SharedLog>();
    auto owner = startTask(
        [](std::shared_ptr<VirtualClock> clock, std::shared_ptr<SharedLog> log) -> Task<void> {
            auto body = [clock, log](TaskGroup<std::string>& group) -> Task<void> {
                group.addTask(sleeper, clock, 3s, std::string("third"));
                group.addTask(sleeper, clock, 1s, std::string("first"));
                group.addTask(sleeper, clock, 2s, std::string("failing"));
                group.addTask(sleeper, clock, 1h, std::string("late"));
                for (int i = 0; i < 3; ++i) {
                    auto ended = co_await group.nextResult();
                    log->append(ended->isSuccess() ? std::move(*ended).get() : "error");
                }
                group.cancelAll();
                log->append(Task<>::isCancelled() ? "owner cancelled" : "owner running");
                auto last = co_await group.next();
                log->append(*last);
                log->append(group.isEmpty() ? "empty" : "not empty");
            };
            co_await withTaskGroup<std::string>(body);
        },
        clock, log);
    ASSERT_TRUE(clock->waitForPending(4));
    for (std::size_t size = 1; size <= 3; ++size) {
        clock->advance(1s);
        ASSERT_TRUE(log->waitForSize(size));
    }
    MainLoop::runUntilComplete(valueOf(owner));
    EXPECT_EQ(log->entries(),
              (std::vector<std::string>{"first", "error", "third", "owner running", "late cancelled", "empty"}));
}

TEST(TaskGroup, ErrorFromTheBodyCancelsAndAwaitsTheChildrenThenPropagates) {
    auto clock = std::make_shared<VirtualClock>();
    auto log = std::make_shared<SharedLog>();
    auto failing = [](std::shared_ptr<VirtualClock> clock, std::shared_ptr<SharedLog> log) -> Task<void> {
        auto body = [clock, log](TaskGroup<std::string>& group) -> Task<void> {
            group.addTask(
                [](std::shared_ptr<VirtualClock> clock, std::shared_ptr<SharedLog> log) -> Task<std::string> {
                    auto outcome = co_await sleeper(clock, 1h, "child");
                    log->append(outcome);
                    co_return outcome;
                },
                clock, log);
            throw TimeoutError();
        };
        co_await withTaskGroup<std::string>(body);
    };
    EXPECT_THROW(MainLoop::runUntilComplete(failing(clock, log)), TimeoutError);
    EXPECT_EQ(log->entries(), std::vector<std::string>{"child cancelled"});

    auto waiting = [](std::shared_ptr<VirtualClock> clock) -> Task<void> {
        auto body = [clock](TaskGroup<std::string>& group) -> Task<void> {
            group.addTask(sleeper, clock, 0s, std::string("failing"));
            group.addTask(sleeper, clock, 0s, std::string("fine"));
            co_await group.waitForAll();
        };
        co_await withTaskGroup<std::string>(body);
    };
    EXPECT_THROW(MainLoop::runUntilComplete(waiting(clock)), TimeoutError);
}

TEST(Race, FirstToEndDecidesAndTheOtherIsCancelledAndAwaited) {
    auto clock = std::make_shared<VirtualClock>();
    auto log = std::make_shared<SharedLog>();
    auto logged = [](std::shared_ptr<VirtualClock> clock, std::shared_ptr<SharedLog> log, std::chrono::seconds duration,
                     std::string name) -> Task<std::string> {
        auto outcome = co_await sleeper(clock, duration, name);
        log->append(outcome);
        co_return outcome;
    };
    auto winner = startTask(
        [](decltype(logged) logged, std::shared_ptr<VirtualClock> clock,
           std::shared_ptr<SharedLog> log) -> Task<std::string> {
            auto value = co_await race(logged(clock, log, 1h, "slow"), logged(clock, log, 1s, "fast"));
            co_return value;
        },
        logged, clock, log);
    ASSERT_TRUE(clock->waitForPending(2));
    clock->advance(1s);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(winner)), "fast");
    EXPECT_EQ(log->entries(), (std::vector<std::string>{"fast", "slow cancelled"}));

    auto failingFirst = race(sleeper(clock, 0s, "failing"), sleeper(clock, 1h, "slow"));
    EXPECT_THROW(MainLoop::runUntilComplete(std::move(failingFirst)), TimeoutError);
}

}  // namespace
}  // namespace quoril
