#include "Store/Store.hpp"

#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quoril::Store {
namespace {

struct Counter {
    std::vector<std::string> applied;
};

using TestStore = Store<Counter, std::string>;
using Effect = SideEffect<Counter, std::string>;

// Records every action it reduces; "again:X" performs X on the store from inside the reducer.
std::shared_ptr<TestStore> makeStore(std::weak_ptr<TestStore>* self = nullptr) {
    auto holder = std::make_shared<std::weak_ptr<TestStore>>();
    auto store = TestStore::make(Counter{}, [holder](Counter& state, const std::string& action) {
        state.applied.push_back(action);
        if (action.rfind("again:", 0) == 0) {
            if (auto store = holder->lock()) store->perform(action.substr(6));
        }
    });
    *holder = store;
    if (self) *self = store;
    return store;
}

TEST(Store, PerformFromTheReducerIsQueuedAndReducedAfterTheOuterAction) {
    auto store = makeStore();
    std::vector<std::string> snapshots;
    auto token = store->sideEffectPublisher() | sink([&](Effect effect) {
                     snapshots.push_back(effect.snapshot.action + "@" +
                                         std::to_string(effect.snapshot.newState->applied.size()));
                 });
    store->perform("again:inner");
    EXPECT_EQ(store->state()->applied, (std::vector<std::string>{"again:inner", "inner"}));
    EXPECT_EQ(snapshots, (std::vector<std::string>{"again:inner@1", "inner@2"}));
}

TEST(Store, ActionPerformedBySideEffectComesAfterEverySubscriberSawTheFirst) {
    auto store = makeStore();
    std::vector<std::string> events;
    auto first = store->sideEffectPublisher() | sink([&](Effect effect) {
                     events.push_back("first:" + effect.snapshot.action);
                     if (effect.snapshot.action == "A") effect.perform("B");
                 });
    auto second = store->sideEffectPublisher() | sink([&](Effect effect) {
                      events.push_back("second:" + effect.snapshot.action);
                  });
    auto states = store->publisher() | sink([&](std::shared_ptr<const Counter> state) {
                      events.push_back("state:" + std::to_string(state->applied.size()));
                  });
    store->perform("A");
    EXPECT_EQ(events, (std::vector<std::string>{"state:0", "state:1", "first:A", "second:A", "state:2", "first:B",
                                                "second:B"}));
}

TEST(Store, EveryActionPublishesAStateAndASnapshotEvenWithoutAChange) {
    auto store = TestStore::make(Counter{}, [](Counter&, const std::string&) {});
    int states = 0;
    std::vector<Effect> effects;
    auto stateToken = store->publisher() | sink([&](std::shared_ptr<const Counter>) { ++states; });
    EXPECT_EQ(states, 1);  // the current state at once
    auto effectToken = store->sideEffectPublisher() | sink([&](Effect effect) { effects.push_back(effect); });
    EXPECT_TRUE(effects.empty());  // nothing until the next action
    store->perform("nothing");
    EXPECT_EQ(states, 2);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].snapshot.oldState->applied, effects[0].snapshot.newState->applied);
    EXPECT_NE(effects[0].snapshot.oldState, effects[0].snapshot.newState);
}

TEST(Store, SnapshotPerformDoesNothingOnceTheStoreIsGone) {
    std::weak_ptr<TestStore> weak;
    auto store = makeStore(&weak);
    std::function<void(std::string)> perform;
    auto token = store->sideEffectPublisher() | sink([&](Effect effect) { perform = effect.perform; });
    store->perform("one");
    ASSERT_TRUE(perform);
    perform("two");
    EXPECT_EQ(store->state()->applied.size(), 2u);
    token.cancel();
    store.reset();
    EXPECT_TRUE(weak.expired());
    perform("three");  // must neither crash nor revive the store
    EXPECT_TRUE(weak.expired());
}

TEST(Store, ActionsFromTwoThreadsAreEachReducedOnceInAppendOrder) {
    auto store = makeStore();
    constexpr int perThread = 5000;
    auto run = [&](const std::string& prefix) {
        for (int i = 0; i < perThread; ++i) store->perform(prefix + std::to_string(i));
    };
    std::thread a(run, "a");
    std::thread b(run, "b");
    a.join();
    b.join();
    const auto& applied = store->state()->applied;
    ASSERT_EQ(applied.size(), 2u * perThread);
    int nextA = 0;
    int nextB = 0;
    for (const auto& action : applied) {
        int& next = action[0] == 'a' ? nextA : nextB;
        ASSERT_EQ(action.substr(1), std::to_string(next)) << "out of order: " << action;
        ++next;
    }
}

TEST(StoreDeathTest, AThrowingReducerEndsTheProcessInsteadOfFreezingTheStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto store = TestStore::make(Counter{}, [](Counter&, const std::string&) {
                throw std::runtime_error("bad reducer");
            });
            store->perform("boom");
        },
        "");
}

}  // namespace
}  // namespace quoril::Store
