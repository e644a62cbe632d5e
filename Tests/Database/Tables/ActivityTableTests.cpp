#include "Database/Tables/ActivityTable.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::Activity;

// A known account activity: a device removed from the account's log.
Activity removeDevice(std::string_view activityID, std::int64_t offset, bool processed = false,
                      std::string_view accountID = "YWNj") {
    return Activity::fromWire(JSON::dictionary({{"type", "remove_device_activity"},
                                                {"id", std::string(activityID)},
                                                {"offset", offset},
                                                {"account_id", std::string(accountID)},
                                                {"inserted_at", "2024-01-01T00:00:00.000000Z"},
                                                {"is_processed", processed},
                                                {"device_id", "ZGV2"}}));
}

Activity unknown(std::string_view activityID, std::int64_t offset, std::optional<Identifier> timelineID,
                 bool processed = false, std::optional<Date> deletedAt = std::nullopt) {
    const std::string json = R"({"type":"future_activity"})";
    return Activity(Models::UnknownActivity{id(activityID), offset, std::nullopt, std::nullopt, std::move(timelineID),
                                            date(0), deletedAt, Data(json.begin(), json.end()), processed});
}

class ActivityTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        ActivityTable::createTableAndIndexes(*database);
        TimelineTable::createTableAndIndexes(*database);
        SyncOffsetTable::createTableAndIndexes(*database);
    }
};

TEST_F(ActivityTableTests, RealtimeActivitiesMustFollowTheStoredMaximum) {
    EXPECT_FALSE(ActivityTable::insertFromRealtime(removeDevice("YTE", 42), *database)) << "an empty stream";
    EXPECT_FALSE(ActivityTable::insertFromRealtime(unknown("YTI", 1, std::nullopt), *database)) << "no stream";
    ActivityTable::insert(removeDevice("YTQx", 41), *database);
    for (std::int64_t offset : {41, 43, 40}) {
        EXPECT_FALSE(ActivityTable::insertFromRealtime(removeDevice("b2Zm", offset), *database)) << offset;
    }
    EXPECT_TRUE(ActivityTable::insertFromRealtime(removeDevice("YTQy", 42), *database));
    EXPECT_EQ(ActivityTable::getMaxOffsetForAccountID(id("YWNj"), *database), 42);

    ActivityTable::insertOrIgnore(removeDevice("b3RoZXI", 42), *database);
    EXPECT_EQ(ActivityTable::getAll(*database).size(), 2u) << "the stream's offset is taken";
    EXPECT_EQ(ActivityTable::getAll(*database).back(), removeDevice("YTQy", 42));
}

TEST_F(ActivityTableTests, EachActivityIsAppliedOnce) {
    ActivityTable::insert(removeDevice("YTE", 1), *database);
    int runs = 0;
    EXPECT_THROW(ActivityTable::process(removeDevice("YTE", 1), *database,
                                        [&](DatabaseProtocol&) -> int { throw std::runtime_error("apply failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(ActivityTable::getIsProcessedForID(id("YTE"), *database));
    EXPECT_EQ(ActivityTable::process(removeDevice("YTE", 1), *database, [&](DatabaseProtocol&) { return ++runs; }), 1);
    EXPECT_EQ(ActivityTable::process(removeDevice("YTE", 1), *database, [&](DatabaseProtocol&) { return ++runs; }),
              std::nullopt);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ActivityTable::getUnprocessedCount(*database), 0);

    ActivityTable::insert(removeDevice("YTI", 2), *database);
    ActivityTable::insert(unknown("dTE", 1, id("dGwx")), *database);
    const auto through = *ActivityTable::getMaxRowID(*database);
    ActivityTable::insert(removeDevice("YTM", 3), *database);
    EXPECT_EQ(ActivityTable::getUnprocessedIDsThroughRowID(through, *database), std::vector{id("YTI")})
        << "unknown rows and rows past the mark are not listed";
    EXPECT_EQ(ActivityTable::getUnprocessedCountThroughRowID(through, *database), 1);
    EXPECT_EQ(ActivityTable::getUnprocessedCountForAccountID(id("YWNj"), *database), 2);
    EXPECT_EQ(ActivityTable::getAllUnprocessedForAccountID(id("YWNj"), *database).size(), 2u);
}

TEST_F(ActivityTableTests, PruningKeepsEveryStreamsNewestAndUnprocessedRows) {
    for (std::int64_t offset = 1; offset <= 5; ++offset) {
        ActivityTable::insert(removeDevice("YQ" + std::to_string(offset), offset, true), *database);
    }
    ActivityTable::insert(unknown("dTE", 1, id("dGwx"), true), *database);
    ActivityTable::insert(unknown("dTI", 2, id("dGwx"), true, date(1)), *database);
    ActivityTable::insert(unknown("dTM", 3, id("dGwx"), false, date(1)), *database);
    EXPECT_EQ(ActivityTable::deleteProcessedActivities(0, *database), 0);
    EXPECT_TRUE(ActivityTable::hasProcessedActivitiesNeedingDeletion(*database));
    EXPECT_EQ(ActivityTable::deleteProcessedActivities(10, *database), 5);
    std::vector<std::string> left;
    for (const auto& row : raw("SELECT id FROM activities ORDER BY id;")) left.push_back(SQLite::value<std::string>(row, "id"));
    EXPECT_EQ(left, (std::vector<std::string>{"YQ5", "dTE", "dTM"}))
        << "the newest of each stream and the processed unknown row without a deletion stay";
    EXPECT_FALSE(ActivityTable::hasProcessedActivitiesNeedingDeletion(*database));
}

TEST_F(ActivityTableTests, PruningMoreRowsThanSQLiteTakesParametersDeletesThemAll) {
    // 40,000 deleted activities of one timeline, beyond SQLite's limit of 32,766 parameters a statement.
    database->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO activities (id, type, subtype, offset, inserted_at, deleted_at, timeline_id, json, is_processed) "
        "SELECT printf('%08d', i), 'timeline', 'x', i, 't', 'd', 'dGwx', '{}', 1 FROM n;");
    EXPECT_EQ(ActivityTable::deleteProcessedActivities(50'000, *database), 39'999);
    const auto left = raw("SELECT id FROM activities;");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(SQLite::value<std::string>(left.front(), "id"), "00040000") << "the newest of the stream stays";
}

TEST_F(ActivityTableTests, RowsDecodeByTheirStreamOrFailClearly) {
    ActivityTable::insert(removeDevice("YTE", 1), *database);
    database->execute("UPDATE activities SET json = '{\"type\": \"remove_device_activity\"}';");
    EXPECT_TRUE(std::holds_alternative<Models::UnknownActivity>(ActivityTable::getAll(*database).front().value()))
        << "an account row its reader refuses reads as unknown";

    database->execute("UPDATE activities SET json = '[]';");
    try {
        ActivityTable::getAll(*database);
        ADD_FAILURE();
    } catch (const ActivityDecodingError& error) {
        EXPECT_EQ(error.errorCase(), ActivityDecodingErrorCase::invalidType);
        EXPECT_EQ(error.text(), "JSON format is not valid UTF-8");
    }
    EXPECT_TRUE(ActivityTable::getAllUnprocessed(*database).empty()) << "the queue skips the bad row";
    database->execute("UPDATE activities SET json = '{}', subtype = 'tick_timeline_activity';");
    try {
        ActivityTable::getAll(*database);
        ADD_FAILURE();
    } catch (const ActivityDecodingError& error) {
        EXPECT_EQ(error.errorCase(), ActivityDecodingErrorCase::invalidSubtype);
        EXPECT_EQ(error.text(), "tick_timeline_activity");
    }

    TimelineTable::insert({id("dGwx"), id("c3Bh"), std::nullopt, 0, false, true, false}, *database);
    EXPECT_EQ(ActivityTable::getMaxTimelineActivityOffsets(*database), (std::map<std::string, std::int64_t>{{"dGwx", 0}}));
    EXPECT_EQ(ActivityTable::getMaxOffsetForTimelineID(id("dGwx"), *database), std::nullopt);
}

TEST_F(ActivityTableTests, SavedActivitiesMoveTheirLogsOffset) {
    Sync::saveActivities({removeDevice("YTE", 7), unknown("dTE", 3, id("dGwx")), unknown("bm9uZQ", 9, std::nullopt)},
                         *database);
    EXPECT_EQ(Sync::offsetForAccountWithID(id("YWNj"), *database), 7);
    EXPECT_EQ(Sync::offsetForTimelineWithID(id("dGwx"), *database), 3);
    EXPECT_EQ(ActivityTable::getAll(*database).size(), 3u);
    Sync::saveActivities({removeDevice("YTE", 8)}, *database);
    EXPECT_EQ(Sync::offsetForAccountWithID(id("YWNj"), *database), 8) << "a stored activity still sets the offset";
}

}  // namespace
}  // namespace quoril::Database
