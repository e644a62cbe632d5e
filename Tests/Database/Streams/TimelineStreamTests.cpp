#include "Database/Tables/ActivityTable.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Streams/TimelineStream.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Streams/WorkStreamTestSupport.hpp"

#include <algorithm>

namespace quoril::Database {
namespace {

using namespace testing;

std::string sortedIDs(std::vector<Identifier> ids) {
    std::sort(ids.begin(), ids.end(), [](const Identifier& left, const Identifier& right) {
        return left.base64URLEncodedString() < right.base64URLEncodedString();
    });
    return joined(ids);
}

class TimelineStreamTests : public DatabaseFixture {
protected:
    TimelineStreamTests() {
        TimelineTable::createTableAndIndexes(*database);
        TimelineLinkTable::createTableAndIndexes(*database);
        ActivityTable::createTableAndIndexes(*database);
    }
    // Lets the query re-runs of the write reach the streams one write at a time.
    void settle() { SQLite::testing::drain(database->sqlite()->publisherQueue()); }
    void activity(std::string_view activityID, std::string_view timelineID, int second) {
        database->write(
            "INSERT INTO activities (id, type, subtype, offset, inserted_at, timeline_id, json, "
            "is_processed) VALUES (:id, 'timeline', 'tick_item', :offset, :at, :timeline, '{}', 1);",
            {{"id", SQLite::sqliteValue(id(activityID))},
             {"offset", SQLite::sqliteValue(++offset)},
             {"at", SQLite::sqliteValue(date(second * 1'000'000))},
             {"timeline", SQLite::sqliteValue(id(timelineID))}});
        settle();
    }
    std::int64_t offset = 0;
};

TEST_F(TimelineStreamTests, JoinedTimelinesComeAsTheyChangeAndNeverAsAnEmptyOrRepeatedList) {
    TimelineTable::insert(timeline("YWFh", "c3Bh"), *database);
    TimelineTable::insert(timeline("YmJi", "c3Bi", true, true), *database);
    TimelineTable::insert(timeline("Y2Nj", "c3Bj", false), *database);
    Collector joinedIDs(TimelinesStream::idsForJoined(database).makeAsyncIterator(), sortedIDs);
    ASSERT_TRUE(joinedIDs.waitFor("YWFh"));
    TimelineTable::update(std::nullopt, false, id("YmJi"), *database);
    ASSERT_TRUE(joinedIDs.waitFor("YWFh,YmJi"));
    TimelineTable::update(false, std::nullopt, id("YmJi"), *database);
    settle();
    TimelineTable::update(false, std::nullopt, id("YWFh"), *database);
    settle();
    database->sqlite()->touch();
    settle();
    TimelineTable::update(true, std::nullopt, id("Y2Nj"), *database);
    ASSERT_TRUE(joinedIDs.waitFor("Y2Nj"));
    const auto values = joinedIDs.values();
    EXPECT_EQ(std::count(values.begin(), values.end(), ""), 0);
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
}

TEST_F(TimelineStreamTests, TheMostRecentlyActiveTimelinesComeFirstCutToTheLimit) {
    EXPECT_THROW(TimelinesStream::idsForJoinedOrderedByMostRecentActivity(database, -1), DatabaseLimitError);
    Collector none(TimelinesStream::idsForJoinedOrderedByMostRecentActivity(database, 0).makeAsyncIterator(), joined);
    Collector all(TimelinesStream::idsForJoinedOrderedByMostRecentActivity(database, std::nullopt).makeAsyncIterator(),
                  joined);
    Collector first(TimelinesStream::idsForJoinedOrderedByMostRecentActivity(database, 1).makeAsyncIterator(), joined);
    for (const auto* timelineID : {"Y2Nj", "YWFh", "YmJi"}) {
        TimelineTable::insert(timeline(timelineID, timelineID), *database);
        settle();
    }
    activity("YTE", "YWFh", 1);
    activity("YTI", "YmJi", 2);
    ASSERT_TRUE(all.waitFor("YmJi,YWFh,Y2Nj"));  // without activities: last
    ASSERT_TRUE(first.waitFor("YmJi"));
    activity("YTM", "YWFh", 1);  // a change below the cut
    activity("YTQ", "Y2Nj", 3);
    ASSERT_TRUE(all.waitFor("Y2Nj,YmJi,YWFh"));
    ASSERT_TRUE(first.inbox->waitUntil([](const std::vector<std::string>& values) {
        const auto newest = std::find(values.begin(), values.end(), "YmJi");
        return newest != values.end() && std::find(newest, values.end(), "Y2Nj") != values.end();
    }));

    const auto cut = first.values();
    EXPECT_EQ(std::count(cut.begin(), cut.end(), "YmJi"), 1);
    EXPECT_EQ(cut.back(), "Y2Nj");
    EXPECT_EQ(none.values(), std::vector<std::string>{""});
}

TEST_F(TimelineStreamTests, LinksAreYieldedEachTimeTheyBecomeJoinedUntilTheQueryFails) {
    TimelineLinkTable::insert(timelineLink("bDE", "dGwx", false), *database);
    TimelineLinkTable::insert(timelineLink("bDI", "dGwx", true), *database);
    TimelineLinkTable::insert(timelineLink("bDM", "dGwx", true, true), *database);
    auto describeLink = [](const Models::TimelineLink& link) { return link.id.base64URLEncodedString(); };
    Collector joinedLinks(TimelineLinksStream::justJoined(database).makeAsyncIterator(), describeLink);

    TimelineLinkTable::update(true, std::nullopt, id("bDE"), *database);
    ASSERT_TRUE(joinedLinks.waitForCount(1));
    TimelineLinkTable::insert(timelineLink("bDQ", "dGwx", true), *database);  // joined from the start
    settle();
    TimelineLinkTable::update(false, std::nullopt, id("bDE"), *database);
    settle();
    TimelineLinkTable::update(true, std::nullopt, id("bDE"), *database);
    ASSERT_TRUE(joinedLinks.waitForCount(2));

    database->execute("DROP TABLE timeline_links;");
    database->sqlite()->touch();
    ASSERT_TRUE(joinedLinks.waitForCount(3));
    const auto values = joinedLinks.values();
    EXPECT_EQ(values[0], "bDE");
    EXPECT_EQ(values[1], "bDE");
    EXPECT_NE(values[2].find("error: "), std::string::npos);
}

}  // namespace
}  // namespace quoril::Database
