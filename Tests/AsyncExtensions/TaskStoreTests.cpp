#include "AsyncExtensions/TaskStore.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::AsyncExtensions {
namespace {

using namespace std::chrono_literals;
using testing::outcomeOf;

// Tasks that sleep on a clock nobody advances: they end only when cancelled. Every task a test starts is
// cancelled and awaited at its end, so none outlives it.
class TaskStoreTest : public ::testing::Test {
protected:
    TaskHandle<void> sleeper() {
        auto task = startTask(
            [](std::shared_ptr<VirtualClock> clock) -> Task<void> { co_await Task<>::sleep(1h, clock); }, clock_);
        started_.push_back(task);
        return task;
    }

    // An operation for storedTask: sleeps, and reports how the sleep ended through the future.
    auto reportingSleep(std::shared_ptr<AsyncThrowingFuture<std::string>> report) {
        return [clock = clock_, report]() -> Task<void> {
            try {
                co_await Task<>::sleep(1h, clock);
                report->resolve("slept");
            } catch (const CancellationError&) {
                report->resolve("cancelled");
            }
        };
    }

    void TearDown() override {
        for (const auto& task : started_) {
            task.cancel();
            EXPECT_EQ(outcomeOf(task), "cancelled");
        }
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::vector<TaskHandle<void>> started_;
};

// 8-4-4-4-12 upper-case hex digits, version 4, RFC 4122 variant.
bool isUpperCaseUUID(const std::string& key) {
    if (key.size() != 36) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = key[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return key[14] == '4' && std::string_view("89AB").find(key[19]) != std::string_view::npos;
}

TEST_F(TaskStoreTest, InsertUnderATakenKeyCancelsAndReplacesTheStoredTask) {
    auto store = TaskStore::make();
    auto first = sleeper();
    auto second = sleeper();
    store->insert(first, "sync");
    store->insert(second, "sync");
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    store->cancel("sync");
    EXPECT_TRUE(second.isCancelled());
}

TEST_F(TaskStoreTest, InsertNewKeepsTheStoredTaskAndCancelsTheOfferedOne) {
    auto store = TaskStore::make();
    auto stored = sleeper();
    auto offered = sleeper();
    auto other = sleeper();
    store->insert(stored, "sync");
    EXPECT_FALSE(store->insertNew(offered, "sync"));
    EXPECT_TRUE(offered.isCancelled());
    EXPECT_FALSE(stored.isCancelled());
    EXPECT_TRUE(storeNew(other, "upload", *store));
    EXPECT_FALSE(other.isCancelled());

    store->cancel("sync");
    EXPECT_TRUE(stored.isCancelled());
    EXPECT_FALSE(other.isCancelled());
}

TEST_F(TaskStoreTest, StoredNewTaskOnATakenKeyStartsTheOperationThenCancelsIt) {
    auto store = TaskStore::make();
    auto running = sleeper();
    store->insert(running, "loop");

    auto rejected = AsyncThrowingFuture<std::string>::make();
    EXPECT_FALSE(store->storedNewTask("loop", std::nullopt, reportingSleep(rejected)));
    EXPECT_EQ(MainLoop::runUntilComplete(rejected->value()), "cancelled");
    EXPECT_FALSE(running.isCancelled());

    // storedTask with a key replaces what the key holds; the replacement runs until the store cancels it.
    auto replacement = AsyncThrowingFuture<std::string>::make();
    store->storedTask("loop", TaskPriority::background, reportingSleep(replacement));
    EXPECT_TRUE(running.isCancelled());
    ASSERT_TRUE(clock_->waitForPending(1));
    store->cancel("loop");
    EXPECT_EQ(MainLoop::runUntilComplete(replacement->value()), "cancelled");
}

TEST_F(TaskStoreTest, FinishedTaskKeepsItsKeyUntilRemovedAndUnknownKeysAreIgnored) {
    auto store = TaskStore::make();
    auto finished = startTask([]() -> Task<int> { co_return 7; });
    ASSERT_EQ(outcomeOf(finished), "value 7");
    store->insert(finished, "done");
    EXPECT_FALSE(store->insertNew(sleeper(), "done"));

    store->cancel("never used");
    EXPECT_FALSE(finished.isCancelled());
    store->cancel("done");
    EXPECT_EQ(outcomeOf(finished), "value 7");
    auto next = sleeper();
    EXPECT_TRUE(store->insertNew(next, "done"));
    EXPECT_FALSE(next.isCancelled());
}

// A task that ends on its own drops its entry with its token; another token, or an entry stored without
// one, is left alone, and the key takes a new task again.
TEST_F(TaskStoreTest, RemoveOwnedDropsOnlyTheEntryOfItsOwnToken) {
    auto store = TaskStore::make();
    const auto token = std::make_shared<int>(1);
    const auto otherToken = std::make_shared<int>(1);
    auto finished = startTask([]() -> Task<int> { co_return 7; });
    ASSERT_EQ(outcomeOf(finished), "value 7");
    ASSERT_TRUE(store->insertNew(finished, "rejoin", token));

    store->removeOwned("rejoin", otherToken);
    store->removeOwned("rejoin", nullptr);
    store->removeOwned("unknown", token);
    EXPECT_FALSE(store->insertNew(sleeper(), "rejoin"));
    store->removeOwned("rejoin", token);
    EXPECT_EQ(outcomeOf(finished), "value 7");
    auto next = sleeper();
    EXPECT_TRUE(store->insertNew(next, "rejoin"));

    // The old token no longer names the entry: the later task stays stored and running.
    store->removeOwned("rejoin", token);
    EXPECT_FALSE(store->insertNew(sleeper(), "rejoin"));
    EXPECT_FALSE(next.isCancelled());
    auto owned = sleeper();
    store->insert(owned, "plain");
    store->removeOwned("plain", token);
    store->cancel("plain");
    EXPECT_TRUE(owned.isCancelled());
}

TEST_F(TaskStoreTest, CancelAllWhereRemovesExactlyTheAcceptedKeys) {
    auto store = TaskStore::make();
    auto job1 = sleeper();
    auto job2 = sleeper();
    auto other = sleeper();
    store->insert(job1, "job-1");
    store->insert(job2, "job-2");
    store->insert(other, "other");
    std::set<std::string> asked;
    store->cancelAll([&](const std::string& key) {
        asked.insert(key);
        return key.starts_with("job-");
    });
    EXPECT_EQ(asked, (std::set<std::string>{"job-1", "job-2", "other"}));
    EXPECT_TRUE(job1.isCancelled());
    EXPECT_TRUE(job2.isCancelled());
    EXPECT_FALSE(other.isCancelled());
    EXPECT_TRUE(store->insertNew(sleeper(), "job-1"));
    EXPECT_FALSE(store->insertNew(sleeper(), "other"));
}

TEST_F(TaskStoreTest, AddGivesANewUpperCaseUUIDKeyEveryTime) {
    auto store = TaskStore::make();
    auto task = sleeper();
    const auto first = store->add(task);
    const auto second = quoril::AsyncExtensions::store(task, *store);
    auto report = AsyncThrowingFuture<std::string>::make();
    const auto started = store->storedTask(std::nullopt, reportingSleep(report));
    EXPECT_NE(first, second);
    for (const auto& key : {first, second, started}) EXPECT_TRUE(isUpperCaseUUID(key)) << key;

    store->cancel(second);
    EXPECT_TRUE(task.isCancelled());
    store->cancel(started);
    EXPECT_EQ(MainLoop::runUntilComplete(report->value()), "cancelled");
}

TEST_F(TaskStoreTest, ReleasingTheStoreCancelsAllItHoldsAndCancelAllLeavesItUsable) {
    auto tasks = std::vector<TaskHandle<void>>{sleeper(), sleeper(), sleeper()};
    auto store = TaskStore::make();
    store->insert(tasks[0], "a");
    quoril::AsyncExtensions::store(tasks[1], "b", *store);
    store->add(tasks[2]);
    store.reset();
    for (const auto& task : tasks) EXPECT_TRUE(task.isCancelled());

    auto reused = TaskStore::make();
    auto first = sleeper();
    reused->insert(first, "a");
    reused->cancelAll();
    EXPECT_TRUE(first.isCancelled());
    auto second = sleeper();
    EXPECT_TRUE(reused->insertNew(second, "a"));
    EXPECT_FALSE(second.isCancelled());
}

}  // namespace
}  // namespace quoril::AsyncExtensions
