#include "CombineExtensions/KeyedSubscriptionStore.hpp"
#include "CombineExtensions/OnCancel.hpp"
#include "CombineExtensions/SingleSubscriptionStore.hpp"
#include "CombineExtensions/SinkShorthands.hpp"

#include "Platform/Reactive/PassthroughSubject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quoril::CombineExtensions {
namespace {

// Tokens whose cancels are counted, one counter per token.
class Tokens {
public:
    AnyCancellable make(const std::string& name) {
        return AnyCancellable([this, name] { cancelled.push_back(name); });
    }
    std::vector<std::string> cancelled;
};

TEST(KeyedSubscriptionStore, ReplacingAKeyCancelsTheOldTokenUnlessItIsTheSameOne) {
    Tokens tokens;
    auto store = KeyedSubscriptionStore::make();
    store->store(tokens.make("first"), "key");
    store->store(tokens.make("second"), "key");
    EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"first"});
    EXPECT_TRUE(store->containsSubscription("key"));

    auto again = tokens.make("again");
    store->store(again, "other");
    store->store(again, "other");
    EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"first"});
}

TEST(KeyedSubscriptionStore, RemovedTokenRunsUntilDroppedAndAnAbsentKeyChangesNothing) {
    Tokens tokens;
    auto store = KeyedSubscriptionStore::make();
    store->store(tokens.make("kept"), "key");

    EXPECT_FALSE(store->removeSubscription("absent").has_value());
    EXPECT_TRUE(store->containsSubscription("key"));

    {
        auto removed = store->removeSubscription("key");
        ASSERT_TRUE(removed.has_value());
        EXPECT_TRUE(store->isEmpty());
        EXPECT_TRUE(tokens.cancelled.empty());
    }
    EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"kept"});
}

TEST(KeyedSubscriptionStore, ClearingOrReleasingCancelsWhatOnlyTheStoreHeld) {
    for (const bool keepingCapacity : {false, true}) {
        Tokens tokens;
        auto store = KeyedSubscriptionStore::make();
        store->removeAll(keepingCapacity);
        EXPECT_TRUE(store->isEmpty());

        auto shared = tokens.make("shared");
        store->store(shared, "a");
        store->store(tokens.make("only"), "b");
        store->removeAll(keepingCapacity);
        EXPECT_TRUE(store->isEmpty());
        EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"only"}) << keepingCapacity;
    }

    Tokens tokens;
    auto shared = tokens.make("shared");
    auto store = KeyedSubscriptionStore::make({{"a", shared}, {"b", tokens.make("only")}});
    store.reset();
    EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"only"});
}

TEST(KeyedSubscriptionStore, ManyThreadsStoreAndRemove) {
    auto store = KeyedSubscriptionStore::make();
    std::atomic<int> cancels{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int i = 0; i < 500; ++i) {
                const auto key = std::to_string((thread + i) % 8);
                store->store(AnyCancellable([&] { ++cancels; }), key);
                if (i % 3 == 0) store->removeSubscription(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    store->removeAll(false);
    EXPECT_EQ(cancels, 4 * 500);
}

TEST(SingleSubscriptionStore, ReplacesItsOwnTokenAndNeverAnotherStores) {
    Tokens tokens;
    auto first = SingleSubscriptionStore::make(tokens.make("first old"));
    auto second = SingleSubscriptionStore::make();
    EXPECT_FALSE(first->isEmpty());
    EXPECT_TRUE(second->isEmpty());

    second->store(tokens.make("second"));
    EXPECT_TRUE(tokens.cancelled.empty());

    auto replacement = tokens.make("first new");
    first->store(replacement);
    EXPECT_EQ(tokens.cancelled, std::vector<std::string>{"first old"});
    EXPECT_EQ(first->removeSubscription(), replacement);
    EXPECT_TRUE(first->isEmpty());

    second.reset();
    EXPECT_EQ(tokens.cancelled, (std::vector<std::string>{"first old", "second"}));
}

TEST(StoreHelpers, DroppingTheWrapperCancelsATokenHeldElsewhere) {
    Tokens tokens;
    auto keyed = KeyedSubscriptionStore::make();
    auto single = SingleSubscriptionStore::make();
    auto heldForKeyed = tokens.make("keyed");
    auto heldForSingle = tokens.make("single");
    store(heldForKeyed, *keyed, "key");
    store(heldForSingle, *single);

    keyed->removeSubscription("key");
    single->removeSubscription();
    EXPECT_EQ(tokens.cancelled, (std::vector<std::string>{"keyed", "single"}));
}

TEST(StoreHelpers, StoringARealSubscriptionEndsItWhenReplaced) {
    auto subject = PassthroughSubject<int, Never>::make();
    std::vector<int> first, second;
    auto keyed = KeyedSubscriptionStore::make();
    store(subject | sink([&](int value) { first.push_back(value); }), *keyed, "values");
    subject->send(1);
    store(subject | sink([&](int value) { second.push_back(value); }), *keyed, "values");
    subject->send(2);
    EXPECT_EQ(first, std::vector<int>{1});
    EXPECT_EQ(second, std::vector<int>{2});
}

TEST(OnCancel, CancelsTheValueThenRunsTheHandlerExactlyOnce) {
    for (const bool release : {false, true}) {
        std::vector<std::string> events;
        auto wrapped = AnyCancellable([&] { events.push_back("value"); });
        {
            auto token = onCancel(wrapped, [&] { events.push_back("handler"); });
            if (!release) {
                token.cancel();
                token.cancel();
            }
        }
        EXPECT_EQ(events, (std::vector<std::string>{"value", "handler"})) << release;
    }
}

TEST(SinkShorthands, TakeTheValueHandlerFirstOrOnlyTheCompletion) {
    auto numbers = PassthroughSubject<int>::make();
    std::vector<std::string> events;
    auto valuesFirst = numbers | sinkReceiveValue([&](int value) { events.push_back(std::to_string(value)); },
                                                  [&](const Completion<std::exception_ptr>& completion) {
                                                      events.push_back(completion.isFinished() ? "finished" : "failed");
                                                  });
    numbers->send(7);
    numbers->send(Completion<std::exception_ptr>::finished());

    struct Empty {};
    auto signals = PassthroughSubject<Empty>::make();
    auto completionOnly = signals | sinkReceiveCompletion([&](const Completion<std::exception_ptr>& completion) {
                              events.push_back(completion.isFinished() ? "signals finished" : "signals failed");
                          });
    signals->send(Empty{});
    signals->send(Completion<std::exception_ptr>::failure(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(events, (std::vector<std::string>{"7", "finished", "signals failed"}));
}

}  // namespace
}  // namespace quoril::CombineExtensions
