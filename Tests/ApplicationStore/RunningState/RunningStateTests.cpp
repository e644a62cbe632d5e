#include "ApplicationStore/RunningState/RunningState.hpp"

#include "CombineExtensions/TestScheduler.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/ApplicationStateTable.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Database::ApplicationStateTable;
using SQLite::testing::Inbox;
using Provider = Models::SmartDocument::Provider;

std::shared_ptr<Scheduler> throttleScheduler() {
    return ExecutorScheduler::make(makeSerialQueue("test.running-state.throttle"));
}

// Two connections to one database file: this process's, and a second one standing in for another process.
class RunningStateTests : public ::testing::Test {
protected:
    std::optional<std::string> storedMac() { return ApplicationStateTable::getMac(*other); }
    std::optional<MacAppState> stored() {
        auto text = storedMac();
        return text ? std::optional(MacAppState::fromJSON(JSON::decode(*text))) : std::nullopt;
    }
    void storeFromOtherProcess(const std::string& text) { ApplicationStateTable::upsertMac(text, *other); }

    // Records every state the Mac publisher delivers.
    AnyCancellable record(Inbox<std::optional<MacAppState>>& inbox) {
        return running.macPublisher() | sink([&inbox](const std::optional<MacAppState>& state) { inbox.put(state); });
    }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database =
        Database::ApplicationDatabase::open(directory.path(), store, throttleScheduler());
    std::shared_ptr<Database::Database> other =
        Database::ApplicationDatabase::open(directory.path(), store, throttleScheduler());
    std::shared_ptr<CombineExtensions::TestScheduler> retries =
        CombineExtensions::TestScheduler::make(CombineExtensions::TestScheduler::Time{});
    RunningState running = RunningState::production(database, retries, std::chrono::seconds(5));
};

TEST_F(RunningStateTests, AnEmptyTableReadsAbsentAndTheFirstUpdateStartsFromTheDefault) {
    EXPECT_FALSE(running.mac());
    EXPECT_FALSE(running.isInitialSyncCompleted());
    EXPECT_FALSE(running.lmStudioBaseURL());

    running.setInitialSyncCompleted(true);
    EXPECT_EQ(storedMac(), R"({"bookmarks":[],"is_initial_sync_completed":true,"version":1})");
    MacAppState expected;
    expected.isInitialSyncCompleted = true;
    EXPECT_EQ(running.mac(), expected);

    // A mutation that clears the state clears the column; the next update starts from the default again.
    running.updateMac([](std::optional<MacAppState>& state) { state.reset(); });
    EXPECT_FALSE(running.mac());
    EXPECT_FALSE(storedMac());
    running.setLastSearchProvider(Provider::defaultForSearch());
    MacAppState withProvider;
    withProvider.lastSearchProvider = Provider::defaultForSearch();
    EXPECT_EQ(stored(), withProvider);
    running.setBrainstormWindowPreferredWidth(500);
    EXPECT_EQ(running.brainstormWindowPreferredSize(), (BrainstormWindowPreferredSize{500, std::nullopt}));
    running.setBrainstormWindowPreferredSize(400, 300);
    running.setBrainstormWindowPreferredWidth(500);
    EXPECT_EQ(stored()->brainstormWindowPreferredSize, (BrainstormWindowPreferredSize{500, 300}));
    // The iOS state is a column of its own.
    EXPECT_FALSE(running.iOS());
    running.updateiOS([](std::optional<iOSRunningAppState>& state) { state->setInitialSyncCompleted(true); });
    EXPECT_EQ(ApplicationStateTable::getiOS(*other), R"({"is_initial_sync_completed":true,"version":1})");
}

TEST_F(RunningStateTests, ServersYieldAnAddressOnlyWhileEnabled) {
    const auto address = *URL::fromString("http://127.0.0.1:1234");
    running.updateMac([&](std::optional<MacAppState>& state) {
        state->setLMStudioSettings(LMStudioSettings{{address, false}});
    });
    EXPECT_FALSE(running.lmStudioBaseURL());
    running.updateMac([](std::optional<MacAppState>& state) { state->lmStudioSettings->isEnabled = true; });
    EXPECT_EQ(running.lmStudioBaseURL(), address);
    EXPECT_FALSE(running.ollamaBaseURL());
}

// Reads the LM Studio addresses while enabling, then disabling the server.
Task<std::vector<std::optional<URL>>> lmStudioAddresses(RunningState running, URL address) {
    auto setEnabled = [running, address](bool enabled) {
        running.updateMac([&](std::optional<MacAppState>& state) {
            state->setLMStudioSettings(LMStudioSettings{{address, enabled}});
        });
    };
    setEnabled(false);
    auto addresses = running.lmStudioBaseURLs();
    auto iterator = addresses.makeAsyncIterator();
    std::vector<std::optional<URL>> seen;
    auto first = co_await iterator.next();
    seen.push_back(*first);
    setEnabled(true);
    auto second = co_await iterator.next();
    seen.push_back(*second);
    setEnabled(false);
    auto third = co_await iterator.next();
    seen.push_back(*third);
    co_return seen;
}

TEST_F(RunningStateTests, TheAddressSequenceFollowsTheServerSwitch) {
    const auto address = *URL::fromString("http://127.0.0.1:1234");
    const auto seen = MainLoop::runUntilComplete(lmStudioAddresses(running, address));
    EXPECT_EQ(seen, (std::vector<std::optional<URL>>{std::nullopt, address, std::nullopt}));
}

TEST_F(RunningStateTests, SubscribersGetACommittedStateOnceAndNeverInsideTheTransaction) {
    running.setInitialSyncCompleted(false);
    Inbox<std::optional<std::string>> seenByOtherProcess;
    auto subscription = running.macPublisher() | sink([&](const std::optional<MacAppState>&) {
                            // Another connection sees only committed data.
                            seenByOtherProcess.put(storedMac());
                        });
    ASSERT_TRUE(seenByOtherProcess.waitForCount(1));

    running.setLastSmartDocumentProvider(Provider::defaultProvider());
    ASSERT_TRUE(seenByOtherProcess.waitForCount(2));
    EXPECT_EQ(seenByOtherProcess.values()[1], storedMac());
    SQLite::testing::drain(database->sqlite()->publisherQueue());
    // The query's own re-run brings the same state, which is not delivered again.
    EXPECT_EQ(seenByOtherProcess.values().size(), 2u);
}

TEST_F(RunningStateTests, AFailedUpdateLeavesTheStoredTextAndTheStateAsTheyWere) {
    LogCapture capture;
    running.setInitialSyncCompleted(true);
    const auto before = storedMac();
    Inbox<std::optional<MacAppState>> states;
    auto subscription = record(states);
    ASSERT_TRUE(states.waitForCount(1));

    running.setBrainstormWindowPreferredSize(std::numeric_limits<double>::quiet_NaN(), 300);
    running.updateMac([](std::optional<MacAppState>& state) {
        state->setInitialSyncCompleted(false);
        throw std::runtime_error("mutation failed");
    });

    EXPECT_EQ(storedMac(), before);
    EXPECT_TRUE(running.mac()->isInitialSyncCompleted);
    EXPECT_TRUE(capture.contains("could not update mac:"));
    SQLite::testing::drain(database->sqlite()->publisherQueue());
    EXPECT_EQ(states.values().size(), 1u);
}

TEST_F(RunningStateTests, ChangesOfAnotherProcessReachSubscribersAndTheWait) {
    Inbox<std::optional<MacAppState>> states;
    auto subscription = record(states);
    ASSERT_TRUE(states.waitForCount(1));
    EXPECT_FALSE(states.values()[0]);

    storeFromOtherProcess(R"({"version":1,"isInitialSyncCompleted":true})");
    ASSERT_TRUE(
        states.waitUntil([](const auto& values) { return values.back() && values.back()->isInitialSyncCompleted; }));
    EXPECT_TRUE(running.isInitialSyncCompleted());
    // Already completed: the wait returns at once.
    EXPECT_TRUE(
        MainLoop::runUntilComplete(quoril::detail::resultOf(running.waitForInitialSyncCompletion())).isSuccess());
}

TEST_F(RunningStateTests, AQueryFailureKeepsTheLastStateFailsTheWaitAndIsRetriedAfterThePause) {
    LogCapture capture;
    storeFromOtherProcess(R"({"version":1,"bookmarks":[]})");
    running = RunningState::production(database, retries, std::chrono::seconds(5));
    Inbox<std::optional<MacAppState>> states;
    Inbox<bool> failures;
    auto failureSubscription = running.macReadFailures() | sink([&](const std::exception_ptr& error) {
                                   if (error) failures.put(true);
                               });
    auto subscription = record(states);
    ASSERT_TRUE(states.waitForCount(1));

    other->execute("DROP TABLE application_state;");
    ASSERT_TRUE(failures.waitForCount(1));
    EXPECT_TRUE(capture.contains("could not read mac:"));
    EXPECT_EQ(running.mac(), MacAppState{});
    EXPECT_EQ(states.values().size(), 1u);
    // A waiter learns of a failure instead of waiting for ever.
    EXPECT_FALSE(
        MainLoop::runUntilComplete(quoril::detail::resultOf(running.waitForInitialSyncCompletion())).isSuccess());

    ApplicationStateTable::createTableAndIndexes(*other);
    storeFromOtherProcess(R"({"version":1,"is_initial_sync_completed":true})");
    retries->advance(std::chrono::seconds(4));
    SQLite::testing::drain(database->sqlite()->publisherQueue());
    EXPECT_EQ(states.values().size(), 1u);
    retries->advance(std::chrono::seconds(1));
    ASSERT_TRUE(
        states.waitUntil([](const auto& values) { return values.back() && values.back()->isInitialSyncCompleted; }));
}

TEST_F(RunningStateTests, AnUpdateKeepsWhatReadsOfAStoredTextAndLogsWhatItLeftOut) {
    LogCapture capture;
    const struct {
        const char* name;
        std::string stored;
        std::string member;
    } rows[] = {
        {"malformed bookmark",
         R"({"version":1,"bookmarks":[{"url":"file:///a/","data":"AQ"},{"url":7}],"brainstorm_hot_key":{"key_code":1,"modifiers":2,"is_enabled":true}})",
         "bookmarks[1]"},
        {"no version",
         R"({"bookmarks":[{"url":"file:///a/","data":"AQ"}],"brainstorm_hot_key":{"key_code":1,"modifiers":2,"is_enabled":true}})",
         "version"},
    };
    for (const auto& row : rows) {
        storeFromOtherProcess(row.stored);
        running.setInitialSyncCompleted(true);
        const auto state = stored();
        ASSERT_TRUE(state) << row.name;
        EXPECT_EQ(state->bookmarks.size(), 1u) << row.name;
        EXPECT_EQ(state->brainstormHotKey, (BrainstormHotKey{1, 2, true})) << row.name;
        EXPECT_TRUE(state->isInitialSyncCompleted) << row.name;
        EXPECT_TRUE(capture.contains("writing back without unreadable members")) << row.name;
        EXPECT_TRUE(capture.contains(row.member)) << row.name;
    }
}

TEST_F(RunningStateTests, StoredTextThatIsNoStateReadsAbsentThroughAnyHandle) {
    storeFromOtherProcess(R"({"bookmarks":[]})");
    EXPECT_FALSE(macAppState(*other));
    storeFromOtherProcess(R"({"version":1})");
    EXPECT_EQ(macAppState(*other), MacAppState{});
    EXPECT_EQ(database->inTransaction([](SQLite::DatabaseProtocol& handle) { return macAppState(handle); }),
              MacAppState{});
}

TEST(RunningStateNoop, AFixedCompletedStateThatNoUpdateChanges) {
    const auto running = RunningState::noop();
    EXPECT_TRUE(running.isInitialSyncCompleted());
    EXPECT_TRUE(running.iOS()->isInitialSyncCompleted);
    bool called = false;
    running.updateMac([&](std::optional<MacAppState>&) { called = true; });
    running.setInitialSyncCompleted(false);
    EXPECT_FALSE(called);
    EXPECT_TRUE(running.isInitialSyncCompleted());
    EXPECT_TRUE(
        MainLoop::runUntilComplete(quoril::detail::resultOf(running.waitForInitialSyncCompletion())).isSuccess());
}

}  // namespace
}  // namespace quoril::ApplicationStore
