#include "ApplicationStore/Sync/SyncNotifier.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quoril::ApplicationStore {
namespace {

// A wait started on the main executor, whose end the test sees after draining the main loop.
struct Waiter {
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    explicit Waiter(std::function<Task<void>()> wait) {
        testing::startOnMain([wait, ended = ended]() -> Task<void> {
            Task<void> waiting = wait();
            co_await std::move(waiting);
            ended->store(true);
        });
        MainLoop::drain();
    }
    bool hasEnded() const {
        MainLoop::drain();
        return ended->load();
    }
};

TEST(SyncNotifier, SyncingWhileAnyKeyIsBusyAndEachChangePublishedOnce) {
    SyncNotifier notifier = SyncNotifier::production();
    std::vector<bool> published;
    AnyCancellable subscription = notifier.isSyncingPublisher() | sink([&](bool value) { published.push_back(value); });
    auto set = notifier.setIsSyncing();
    set("periodic-sync", true);
    set("outgoing-activities", true);
    set("periodic-sync", false);
    EXPECT_TRUE(notifier.isSyncing());
    set("outgoing-activities", false);
    set("outgoing-activities", false);
    EXPECT_FALSE(notifier.isSyncing());
    EXPECT_EQ(published, (std::vector<bool>{false, true, false}));

    // Each notifier is its own.
    EXPECT_FALSE(SyncNotifier::production().isSyncing());
}

TEST(SyncNotifier, WaitsForTheEndOfSyncing) {
    SyncNotifier notifier = SyncNotifier::production();
    auto set = notifier.setIsSyncing();

    EXPECT_TRUE(Waiter(notifier.isNotSyncing).hasEnded());
    Waiter completes(notifier.syncingCompletes);  // nothing is syncing: only a whole period ends it
    EXPECT_FALSE(completes.hasEnded());

    set("periodic-sync", true);
    Waiter notSyncing(notifier.isNotSyncing);
    Waiter completesWhileSyncing(notifier.syncingCompletes);
    EXPECT_FALSE(notSyncing.hasEnded());
    EXPECT_FALSE(completes.hasEnded());
    set("periodic-sync", false);
    EXPECT_TRUE(notSyncing.hasEnded());
    EXPECT_TRUE(completes.hasEnded());
    EXPECT_TRUE(completesWhileSyncing.hasEnded());
}

TEST(SyncNotifier, TheNoopNotifierNeverSyncs) {
    SyncNotifier notifier = SyncNotifier::noop();
    notifier.setIsSyncing()("periodic-sync", true);
    EXPECT_FALSE(notifier.isSyncing());
    std::vector<bool> published;
    AnyCancellable subscription = notifier.isSyncingPublisher() | sink([&](bool value) { published.push_back(value); });
    EXPECT_EQ(published, std::vector<bool>{false});
    EXPECT_TRUE(Waiter(notifier.syncingCompletes).hasEnded());
}

}  // namespace
}  // namespace quoril::ApplicationStore
