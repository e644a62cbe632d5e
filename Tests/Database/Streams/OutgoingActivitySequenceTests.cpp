#include "Database/Streams/OutgoingActivitySequence.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Models::OutgoingActivity;
using Batch = OutgoingActivitySequence::Batch;

OutgoingActivity updateItem(std::string_view activityID, std::string_view deviceID, std::int64_t at) {
    return OutgoingActivity::rebuildDevice(id(activityID), id(deviceID), "update_item",
                                           JSON::dictionary({{"id", "aXRlbQ"}, {"generation", 1}}), 0, false, date(at));
}

OutgoingActivity addItem(std::string_view activityID, std::string_view timelineID, std::string_view itemID,
                         std::int64_t at) {
    return OutgoingActivity::rebuildTimeline(id(activityID), id(timelineID), "add_item_to_space",
                                             JSON::dictionary({{"item_id", std::string(itemID)},
                                                               {"space_id", "c3Bh"},
                                                               {"target_public_key_id", "a2V5"},
                                                               {"encrypted_item_key", "AQID"}}),
                                             0, false, date(at));
}

OutgoingActivity removeItem(std::string_view activityID, std::string_view timelineID, std::string_view itemID,
                            std::int64_t at) {
    return OutgoingActivity::rebuildTimeline(id(activityID), id(timelineID), "remove_item_from_space",
                                             JSON::dictionary({{"id", std::string(itemID)}, {"space_id", "c3Bh"}}), 0,
                                             false, date(at));
}

OutgoingActivity createLink(std::string_view activityID, std::string_view timelineID, std::int64_t at) {
    auto payload = JSON::dictionary(
        {{"id", "bGluaw"},
         {"keypair", JSON::dictionary({{"public_key", "AQID"}, {"encrypted_private_key", "AQID"}})},
         {"symmetric_key", JSON::dictionary({{"encrypted_data", "AQID"}, {"target_public_key_id", "a2V5"}})},
         {"encrypted_space_private_keys", JSON::array({})}});
    return OutgoingActivity::rebuildTimeline(id(activityID), id(timelineID), "create_timeline_link", payload, 0, false,
                                             date(at));
}

// Groups split by "|", the published activities of a group by ",".
std::string describe(const Batch& batch) {
    std::string text;
    for (const auto& group : batch) {
        if (!text.empty()) text += "|";
        std::string ids;
        for (const auto& output : group) {
            ids += (ids.empty() ? "" : ",") + output.publishedActivity().id().base64URLEncodedString();
        }
        text += ids;
    }
    return text;
}

class OutgoingActivitySequenceTests : public DatabaseFixture {
protected:
    OutgoingActivitySequenceTests() {
        OutgoingActivityTable::createTableAndIndexes(*database);
        TimelineTable::createTableAndIndexes(*database);
    }
    void queue(const OutgoingActivity& activity) { OutgoingActivityTable::insert(activity, *database); }
    // The newest batch once every re-run queued so far has been delivered.
    Batch next(OutgoingActivitySequence::Iterator& iterator) {
        SQLite::testing::drain(database->sqlite()->publisherQueue());
        auto batch = MainLoop::runUntilComplete(iterator.next());
        EXPECT_TRUE(batch.has_value());
        return batch.value_or(Batch{});
    }
    static std::optional<OutgoingActivity> handedOut(const OutgoingActivitySequence::Output& output) {
        return MainLoop::runUntilComplete(output.activity());
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualClock::Instant(1'000'000'000s));
    OutgoingActivitySequence sequence{
        database, clock, [clock = clock] { return Date(std::chrono::nanoseconds(clock->now().time_since_epoch())); }};
};

TEST_F(OutgoingActivitySequenceTests, GroupsComeByTargetAndALinkWaitsForItsTimelineOnTheServer) {
    auto iterator = sequence.makeAsyncIterator();
    queue(createLink("bGlu", "dGwx", 10));
    queue(removeItem("cmVt", "dGwx", "aXRlbQ", 20));
    queue(updateItem("ZDI", "ZGV2", 5));
    queue(updateItem("ZDE", "YWFh", 30));
    queue(updateItem("ZDM", "ZGV2", 1));
    auto batch = next(iterator);
    EXPECT_EQ(describe(batch), "ZDE|ZDM,ZDI");
    EXPECT_EQ(batch[0][0].topic(), "devices:YWFh");

    // A local-only timeline still holds the link back; the timeline's change alone releases it.
    TimelineTable::insert(timeline("dGwx", "c3Bh", true, true), *database);
    TimelineTable::update(std::nullopt, false, id("dGwx"), *database);
    batch = next(iterator);
    EXPECT_EQ(describe(batch), "ZDE|ZDM,ZDI|bGlu,cmVt");
    EXPECT_EQ(batch[2][1].topic(), "timelines:dGwx");
}

TEST_F(OutgoingActivitySequenceTests, ARemovalWaitsForAPendingAdditionButNotForAFailedOne) {
    auto iterator = sequence.makeAsyncIterator();
    queue(addItem("YWRk", "dGwx", "aXRlbQ", 10));
    queue(updateItem("b3Ro", "ZGV2", 15));
    queue(removeItem("cmVt", "dGwx", "aXRlbQ", 20));
    queue(updateItem("bGF0", "ZGV2", 25));
    queue(removeItem("cmV0", "dGwy", "aXRlbQ", 30));  // another timeline: held back by the same addition
    EXPECT_EQ(describe(next(iterator)), "b3Ro,bGF0|YWRk");

    // A failed addition will never be sent: it holds nothing back.
    OutgoingActivityTable::update(3, true, id("YWRk"), *database);
    EXPECT_EQ(describe(next(iterator)), "b3Ro,bGF0|cmVt|cmV0");
}

TEST_F(OutgoingActivitySequenceTests, FinishedActivitiesAreHandedOutNoMoreWhileTheirRowsAreDelivered) {
    auto iterator = sequence.makeAsyncIterator();
    queue(updateItem("YTE", "ZGV2", 1));
    queue(updateItem("YTI", "ZGV2", 2));
    auto batch = next(iterator);
    ASSERT_EQ(describe(batch), "YTE,YTI");
    EXPECT_EQ(handedOut(batch[0][0])->id(), id("YTE"));
    batch[0][0].finish();
    EXPECT_FALSE(handedOut(batch[0][0]));

    queue(updateItem("YTM", "ZGV2", 3));
    EXPECT_EQ(describe(next(iterator)), "YTI,YTM");
    // Its row gone, the finished activity is forgotten.
    OutgoingActivityTable::deleteWithID(id("YTE"), *database);
    queue(updateItem("YTQ", "ZGV2", 4));
    batch = next(iterator);
    EXPECT_EQ(describe(batch), "YTI,YTM,YTQ");

    // The row as it is now is what gets sent; a row gone or failed is handed out as none.
    OutgoingActivityTable::update(2, std::nullopt, id("YTI"), *database);
    EXPECT_EQ(handedOut(batch[0][0])->attemptCount(), 2);
    OutgoingActivityTable::update(2, true, id("YTM"), *database);
    OutgoingActivityTable::deleteWithID(id("YTQ"), *database);
    EXPECT_FALSE(handedOut(batch[0][1]));
    EXPECT_FALSE(handedOut(batch[0][2]));
}

TEST_F(OutgoingActivitySequenceTests, APauseHoldsEveryOutputUntilItsTimeAndIsNeverExtended) {
    auto iterator = sequence.makeAsyncIterator();
    queue(updateItem("YTE", "ZGV2", 1));
    auto batch = next(iterator);
    const auto now = Date(std::chrono::nanoseconds(clock->now().time_since_epoch()));
    batch[0][0].throttle(now + 10s);
    batch[0][0].throttle(now + 20s);

    auto inbox = std::make_shared<Inbox<std::string>>();
    const auto wait = [&] {
        startDetachedTask(
            [](OutgoingActivitySequence::Output output, std::shared_ptr<Inbox<std::string>> inbox) -> Task<void> {
                auto activity = co_await output.activity();
                inbox->put(activity ? activity->id().base64URLEncodedString() : "none");
            },
            batch[0][0], inbox);
    };
    wait();
    ASSERT_TRUE(clock->waitForPending(1));
    EXPECT_EQ(clock->nextDeadline(), clock->now() + 10s);
    clock->advance(10s);
    ASSERT_TRUE(inbox->waitForCount(1));
    EXPECT_EQ(inbox->values(), std::vector<std::string>{"YTE"});

    // The pause passed and was cleared, so a new one holds the next hand-out.
    batch[0][0].throttle(Date(std::chrono::nanoseconds(clock->now().time_since_epoch())) + 5s);
    wait();
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(5s);
    ASSERT_TRUE(inbox->waitForCount(2));
    EXPECT_EQ(inbox->values().back(), "YTE");
}

TEST_F(OutgoingActivitySequenceTests, ABadRowIsSkippedAFailingQueryEndsTheIterationAndAGoneSequenceHandsOutNothing) {
    database->write(
        "INSERT INTO outgoing_activities (id, device_id, type, json, attempt_count, is_failed, created_at) "
        "VALUES ('YmFk', 'ZGV2', 'update_item', '[1]', 0, 0, '2020-01-01T00:00:00.000000Z');");
    queue(updateItem("YTE", "ZGV2", 1));
    std::optional<OutgoingActivitySequence> local(std::in_place, database);
    std::optional<OutgoingActivitySequence::Iterator> iterator = local->makeAsyncIterator();
    auto batch = next(*iterator);
    EXPECT_EQ(describe(batch), "YTE");
    EXPECT_EQ(handedOut(batch[0][0])->id(), id("YTE"));

    // Once the sequence and its iterators are gone, the outputs still held hand out nothing.
    local.reset();
    EXPECT_TRUE(handedOut(batch[0][0]));
    database->execute("DROP TABLE timelines;");
    database->sqlite()->touch();
    EXPECT_THROW(MainLoop::runUntilComplete(iterator->next()), SQLite::SQLiteError);
    iterator.reset();
    EXPECT_FALSE(handedOut(batch[0][0]));
}

}  // namespace
}  // namespace quoril::Database
