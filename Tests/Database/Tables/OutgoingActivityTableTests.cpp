#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::OutgoingActivity;

OutgoingActivity updateItem(std::string_view activityID, std::string_view itemID, std::int64_t at, bool failed = false) {
    return OutgoingActivity::rebuildDevice(id(activityID), id("ZGV2"), "update_item",
                                           JSON::dictionary({{"id", std::string(itemID)}, {"generation", 1}}), 0,
                                           failed, date(at));
}

OutgoingActivity deleteAttachment(std::string_view activityID, std::string_view attachmentID, std::int64_t at) {
    return OutgoingActivity::rebuildDevice(id(activityID), id("ZGV2"), "delete_attachment",
                                           JSON::dictionary({{"id", std::string(attachmentID)}, {"generation", 1}}), 0,
                                           false, date(at));
}

OutgoingActivity removeItem(std::string_view itemID) {
    return OutgoingActivity::rebuildTimeline(id("cmVt"), id("dGwx"), "remove_item_from_space",
                                             JSON::dictionary({{"id", std::string(itemID)}, {"space_id", "c3Bh"}}), 0,
                                             false, date(50));
}

class OutgoingActivityTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        OutgoingActivityTable::createTableAndIndexes(*database);
        TimelineTable::createTableAndIndexes(*database);
        SyncOffsetTable::createTableAndIndexes(*database);
    }
    // A row the compaction rules read by type and payload path, whatever its payload's other members.
    void queueRaw(std::string_view rowID, const char* kindColumn, std::string_view type, const JSON& json,
                  bool failed = false, std::int64_t at = 10) {
        database->write(std::string("INSERT INTO outgoing_activities (id, ") + kindColumn +
                            ", type, json, attempt_count, is_failed, created_at) VALUES (:id, :owner, :type, :json, 0, "
                            ":failed, :at);",
                        {{"id", SQLite::sqliteValue(id(rowID))},
                         {"owner", SQLite::sqliteValue(std::string_view(kindColumn) == "timeline_id" ? "dGwx" : "ZGV2")},
                         {"type", SQLite::sqliteValue(type)},
                         {"json", SQLite::sqliteValue(json.encode())},
                         {"failed", SQLite::sqliteValue(failed)},
                         {"at", SQLite::sqliteValue(date(at))}});
    }
    std::vector<std::string> queuedIDs() {
        std::vector<std::string> ids;
        for (const auto& row : raw("SELECT id FROM outgoing_activities ORDER BY id;")) ids.push_back(SQLite::value<std::string>(row, "id"));
        return ids;
    }
};

TEST_F(OutgoingActivityTableTests, ANewerActivityReplacesTheQueuedOnesItSupersedes) {
    OutgoingActivityTable::insertAndCompact(updateItem("YTE", "aXRlbQ", 10, true), *database);
    OutgoingActivityTable::insertAndCompact(updateItem("YTI", "b3RoZXI", 20), *database);
    OutgoingActivityTable::insertAndCompact(updateItem("YTM", "aXRlbQ", 30), *database);
    EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"YTI", "YTM"})) << "the failed older update goes too";

    OutgoingActivityTable::deletePendingUpdateItem(id("aXRlbQ"), id("ZGV2"), *database);
    EXPECT_EQ(queuedIDs(), std::vector<std::string>{"YTI"});

    queueRaw("Y3I", "device_id", "create_attachment", JSON::dictionary({{"id", "YXR0"}}));
    queueRaw("dXA", "device_id", "update_attachment", JSON::dictionary({{"id", "YXR0"}}), true);
    queueRaw("b3Q", "device_id", "update_attachment", JSON::dictionary({{"id", "b3RoZXI"}}));
    OutgoingActivityTable::insertAndCompact(deleteAttachment("ZGVs", "YXR0", 40), *database);
    EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"YTI", "ZGVs", "b3Q"}));

    queueRaw("Y3Q", "device_id", "create_timeline", JSON::dictionary({{"timeline", JSON::dictionary({{"id", "dGwx"}})}}));
    queueRaw("bGs", "timeline_id", "create_timeline_link", JSON::dictionary({{"id", "bGluaw"}}));
    auto leave = OutgoingActivity::rebuildTimeline(id("bGVh"), id("dGwx"), "leave_timeline", JSON::dictionary({}), 0,
                                                   false, date(60));
    OutgoingActivityTable::insertAndCompact(leave, *database);
    EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"YTI", "ZGVs", "b3Q", "bGVh"}));

    // A failing insert (duplicate id) puts the compacted rows back.
    queueRaw("bmV3", "device_id", "update_item", JSON::dictionary({{"id", "b3RoZXI"}}));
    EXPECT_THROW(OutgoingActivityTable::insertAndCompact(updateItem("ZGVs", "b3RoZXI", 70), *database), SQLite::SQLiteError);
    EXPECT_EQ(queuedIDs().size(), 5u);
}

TEST_F(OutgoingActivityTableTests, OneUndecodableRowNeverStallsTheQueue) {
    OutgoingActivityTable::insert(updateItem("YTE", "aXRlbQ", 20), *database);
    OutgoingActivityTable::insert(updateItem("YTI", "aXRlbQ", 10), *database);
    queueRaw("YmFk", "device_id", "update_item", JSON::array({}), false, 5);
    queueRaw("dW5r", "device_id", "no_such_event", JSON::dictionary({}), false, 6);

    auto pending = OutgoingActivityTable::getAllPending(*database);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id(), id("YTI")) << "oldest first";
    EXPECT_EQ(OutgoingActivityTable::getAllPendingIDs(*database).size(), 4u);
    try {
        OutgoingActivityTable::getAll(*database);
        ADD_FAILURE() << "a whole-table read still fails on a bad row";
    } catch (const OutgoingActivityError& error) {
        EXPECT_EQ(error.errorCase(), OutgoingActivityErrorCase::invalidJSON);
    }

    OutgoingActivityTable::update(3, std::nullopt, id("YTI"), *database);
    OutgoingActivityTable::update(5, true, id("YTE"), *database);
    EXPECT_EQ(OutgoingActivityTable::getForID(id("YTI"), *database)->attemptCount(), 3);
    EXPECT_EQ(OutgoingActivityTable::getAllPending(*database).size(), 1u);
    EXPECT_EQ(OutgoingActivityTable::getAllFailed(*database).size(), 1u);
}

// What is queued is sent: an activity whose stored text would not rebuild is never queued to be skipped.
TEST_F(OutgoingActivityTableTests, WhatIsQueuedRebuildsAndWhatCannotBeWrittenIsNotQueued) {
    using Timeline = Models::OutgoingTimelineActivity;
    OutgoingActivity nullMetadata(Timeline(id("bnVsbA"), id("dGwx"),
                                           {Timeline::UpdateItemInSpaceMetadata{id("aXRlbQ"), id("c3Bh"), id("a2V5"),
                                                                                JSON(), 2}},
                                           0, false, date(10)));
    OutgoingActivityTable::insert(nullMetadata, *database);
    EXPECT_EQ(OutgoingActivityTable::getAllPending(*database), std::vector{nullMetadata});

    OutgoingActivity badName(Timeline(id("YmFk"), id("dGwx"),
                                      {Timeline::UpdateSpace{id("c3Bh"), 1, "Caf\xC3",
                                                             Models::Space::Theme::fromRawValue("default.2"),
                                                             std::nullopt, std::nullopt}},
                                      0, false, date(20)));
    try {
        OutgoingActivityTable::insert(badName, *database);
        ADD_FAILURE() << "queued a name that is not UTF-8";
    } catch (const JSON::Error& error) {
        EXPECT_EQ(error.errorCase(), JSON::Error::Case::invalidValue);
    }
    EXPECT_EQ(queuedIDs(), std::vector<std::string>{"bnVsbA"});
}

TEST_F(OutgoingActivityTableTests, RemovingAnItemWaitsForEveryQueuedAddOfIt) {
    queueRaw("YWRk", "timeline_id", "add_item_to_space", JSON::dictionary({{"id", "aXRlbQ"}}), true);
    EXPECT_FALSE(OutgoingActivityTable::isReadyToSend(removeItem("aXRlbQ"), *database)) << "even a failed add holds it";
    EXPECT_TRUE(OutgoingActivityTable::isReadyToSend(removeItem("b3RoZXI"), *database));
    EXPECT_TRUE(OutgoingActivityTable::isReadyToSend(updateItem("YTE", "aXRlbQ", 1), *database));
    // The form additions are written in today.
    queueRaw("YWRkMg", "timeline_id", "add_item_to_space", JSON::dictionary({{"item_id", "b3RoZXI"}}), false);
    EXPECT_FALSE(OutgoingActivityTable::isReadyToSend(removeItem("b3RoZXI"), *database));
}

}  // namespace
}  // namespace quoril::Database
