#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Streams/RecordFuture.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The outcome of a wait: its value's text, "timeout", "cancelled" or "error: " and the error's text.
Task<void> outcomeInto(Task<std::string> wait, std::shared_ptr<Inbox<std::string>> inbox) {
    try {
        auto text = co_await std::move(wait);
        inbox->put(text);
    } catch (const TimeoutError&) {
        inbox->put("timeout");
    } catch (const CancellationError&) {
        inbox->put("cancelled");
    } catch (const std::exception& error) {
        inbox->put(std::string("error: ") + error.what());
    }
}

Task<std::string> itemGeneration(Identifier itemID, std::optional<std::int64_t> threshold,
                                 std::shared_ptr<Database> database, std::shared_ptr<Clock> clock) {
    if (threshold) {
        auto newer = co_await ItemsFuture::item(itemID, *threshold, database, std::nullopt, clock);
        co_return "generation " + std::to_string(newer.generation);
    }
    auto found = co_await ItemsFuture::item(itemID, database, std::nullopt, clock);
    co_return "generation " + std::to_string(found.generation);
}

Task<std::string> attachmentGeneration(Identifier attachmentID, std::optional<std::int64_t> threshold,
                                       std::shared_ptr<Database> database, std::optional<double> timeout,
                                       std::shared_ptr<Clock> clock) {
    auto found = co_await AttachmentsFuture::attachment(attachmentID, threshold, database, timeout, clock);
    co_return "generation " + std::to_string(found.generation);
}

Task<std::string> spaceOfLink(Identifier linkID, std::shared_ptr<Database> database, std::optional<double> timeout,
                              std::shared_ptr<Clock> clock) {
    auto spaceID = co_await SpacesFuture::idForTimelineLinkID(linkID, database, timeout, clock);
    co_return spaceID.base64URLEncodedString();
}

Task<std::string> spaceGeneration(Identifier spaceID, std::shared_ptr<Database> database) {
    auto found = co_await SpacesFuture::space(spaceID, 1, database);
    co_return std::to_string(found.generation);
}

class RecordFutureTests : public DatabaseFixture {
protected:
    RecordFutureTests() {
        ItemTable::executeCreateTableAndIndexes(*database);
        AttachmentTable::createTableAndIndexes(*database);
        AttachmentFileTable::createTableAndIndexes(*database);
        TimelineTable::createTableAndIndexes(*database);
        TimelineLinkTable::createTableAndIndexes(*database);
    }
    // Starts the wait on the task pool; its outcome arrives in the returned inbox.
    std::shared_ptr<Inbox<std::string>> start(Task<std::string> wait) {
        auto inbox = std::make_shared<Inbox<std::string>>();
        handle = startDetachedTask(outcomeInto, std::move(wait), inbox);
        return inbox;
    }
    // The wait has not settled once every re-run queued so far has been delivered.
    bool stillWaiting(const Inbox<std::string>& inbox) {
        SQLite::testing::drain(database->sqlite()->publisherQueue());
        return inbox.values().empty();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::optional<TaskHandle<void>> handle;
};

TEST_F(RecordFutureTests, AnItemNewerThanTheThresholdIsReturnedAtOnceOtherwiseOnceAWriteMakesItSo) {
    ItemTable::upsert(item("aXRlbQ", 5), *database);
    auto older = start(itemGeneration(id("aXRlbQ"), 4, database, clock));
    ASSERT_TRUE(older->waitForCount(1));
    EXPECT_EQ(older->values(), std::vector<std::string>{"generation 5"});

    auto newer = start(itemGeneration(id("aXRlbQ"), 5, database, clock));
    EXPECT_TRUE(stillWaiting(*newer));
    // Neither a deletion nor an unrelated write ends the wait.
    ItemTable::deleteWithID(id("aXRlbQ"), *database);
    ItemTable::upsert(item("b3RoZXI", 9), *database);
    EXPECT_TRUE(stillWaiting(*newer));
    ItemTable::upsert(item("aXRlbQ", 6), *database);
    ASSERT_TRUE(newer->waitForCount(1));
    EXPECT_EQ(newer->values(), std::vector<std::string>{"generation 6"});

    auto any = start(itemGeneration(id("aXRlbQ"), std::nullopt, database, clock));
    ASSERT_TRUE(any->waitForCount(1));
    EXPECT_EQ(any->values(), std::vector<std::string>{"generation 6"});
}

TEST_F(RecordFutureTests, AWaitForAMissingAttachmentTimesOutOnTheClockAndAStoredOneIsReturnedAsItIs) {
    auto missing = start(attachmentGeneration(id("YXR0"), std::nullopt, database, 1.0, clock));
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(999ms);
    EXPECT_TRUE(stillWaiting(*missing));
    clock->advance(1ms);
    ASSERT_TRUE(missing->waitForCount(1));
    EXPECT_EQ(missing->values(), std::vector<std::string>{"timeout"});

    AttachmentTable::insert(attachment("YXR0", 3), *database);
    auto stored = start(attachmentGeneration(id("YXR0"), std::nullopt, database, 1.0, clock));
    ASSERT_TRUE(stored->waitForCount(1));
    EXPECT_EQ(stored->values(), std::vector<std::string>{"generation 3"});
    auto newer = start(attachmentGeneration(id("YXR0"), 3, database, std::nullopt, clock));
    EXPECT_TRUE(stillWaiting(*newer));
    AttachmentTable::upsert(attachment("YXR0", 4), *database);
    ASSERT_TRUE(newer->waitForCount(1));
    EXPECT_EQ(newer->values(), std::vector<std::string>{"generation 4"});
}

TEST_F(RecordFutureTests, TheSpaceOfALinkComesOnceTheLinkAndItsTimelineAreStored) {
    auto waiting = start(spaceOfLink(id("bGluaw"), database, std::nullopt, clock));
    EXPECT_TRUE(stillWaiting(*waiting));
    TimelineTable::insert(timeline("dGwx", "c3Bh"), *database);
    EXPECT_TRUE(stillWaiting(*waiting));
    TimelineLinkTable::insert(timelineLink("bGluaw", "dGwx", true), *database);
    ASSERT_TRUE(waiting->waitForCount(1));
    EXPECT_EQ(waiting->values(), std::vector<std::string>{"c3Bh"});

    auto timedOut = start(spaceOfLink(id("b3RoZXI"), database, 0.5, clock));
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(500ms);
    ASSERT_TRUE(timedOut->waitForCount(1));
    EXPECT_EQ(timedOut->values(), std::vector<std::string>{"timeout"});
}

TEST_F(RecordFutureTests, CancellingTheCallerOrAFailingQueryEndsTheWaitWithAnError) {
    auto cancelled = start(itemGeneration(id("aXRlbQ"), std::nullopt, database, clock));
    EXPECT_TRUE(stillWaiting(*cancelled));
    handle->cancel();
    ASSERT_TRUE(cancelled->waitForCount(1));
    EXPECT_EQ(cancelled->values(), std::vector<std::string>{"cancelled"});

    // No spaces table: the query itself fails.
    auto failed = start(spaceGeneration(id("c3Bh"), database));
    ASSERT_TRUE(failed->waitForCount(1));
    EXPECT_EQ(failed->values().front().rfind("error: ", 0), 0u);
}

}  // namespace
}  // namespace quoril::Database
