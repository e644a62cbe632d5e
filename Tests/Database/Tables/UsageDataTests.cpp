#include "SQLite/SQLiteTestSupport.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteError.hpp"

#include <functional>

namespace quoril::Database::testing {
namespace {

using namespace UsageData;

class UsageDataTests : public DatabaseFixture {
protected:
    UsageDataTests() { UsageData::createTableAndIndexes(*database); }
    JSON data() { return JSON::decode(*raw("SELECT data FROM usage_data;").at(0).at("data").stringValue()); }
    std::string updatedAt() { return *raw("SELECT updated_at FROM usage_data;").at(0).at("updated_at").stringValue(); }
};

TEST_F(UsageDataTests, TheFirstCountMakesTheRowAndLaterCountsKeepItsTime) {
    EXPECT_TRUE(getMetrics(*database).isEmpty());
    EXPECT_EQ(getRatingPromptMetrics(*database), RatingPromptMetrics{});
    const auto before = SQLite::PreciseDateFormatter::string(Date(std::chrono::system_clock::now()));

    incrementActivateAppCount(*database);
    EXPECT_EQ(data(), JSON::dictionary({{"metrics_activate_app_count", 1}}));
    const auto created = updatedAt();
    EXPECT_GE(created, before.substr(0, 19));
    EXPECT_FALSE(getMetrics(*database).isEmpty());
    EXPECT_EQ(getMetrics(*database).activateAppCount, 1);

    // A member holding text that is no number counts from 0.
    database->execute("UPDATE usage_data SET data = json_set(data, '$.metrics_launch_app_count', 'abc');");
    EXPECT_EQ(getMetrics(*database).launchAppCount, 0);
    incrementLaunchAppCount(*database);
    incrementActivateAppCount(*database);
    EXPECT_EQ(getMetrics(*database).launchAppCount, 1);
    EXPECT_EQ(getMetrics(*database).activateAppCount, 2);
    EXPECT_EQ(getRatingPromptMetrics(*database).launchAppCount, 1);
    EXPECT_EQ(updatedAt(), created);
    EXPECT_EQ(raw("SELECT id FROM usage_data;").size(), 1u);
}

// Each count raises exactly its members by one.
TEST_F(UsageDataTests, EachCountRaisesItsOwnMembers) {
    struct Case {
        void (*increment)(DatabaseProtocol&);
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {incrementAccountGenerationInconsistencyCount, {"metrics_account_generation_inconsistency_count"}},
        {incrementActivateAppCount, {"metrics_activate_app_count"}},
        {incrementCopyItemToSpaceCount, {"metrics_copy_item_to_space_count"}},
        {incrementCopyPrivateItemLinkCount, {"metrics_copy_private_item_link_count"}},
        {incrementCopyPublicItemLinkCount, {"metrics_copy_public_item_link_count"}},
        {incrementCreateItemCount, {"ratings_create_item_count"}},
        {incrementCreateSmartDocumentCount, {"metrics_create_smart_document_count"}},
        {incrementCreateSpaceCount, {"ratings_create_space_count"}},
        {incrementFollowUpSmartDocumentCount, {"metrics_follow_up_smart_document_count"}},
        {incrementLaunchAppCount, {"metrics_launch_app_count", "ratings_launch_app_count"}},
        {incrementMissingKeyPairsForAccountCount, {"metrics_missing_key_pairs_for_account_count"}},
        {incrementMissingKeyPairsForDeviceCount, {"metrics_missing_key_pairs_for_device_count"}},
        {incrementShareSpaceDirectlyWithFriendCount,
         {"metrics_share_space_directly_with_friend_count", "ratings_share_space_directly_with_friend_count"}},
        {incrementShareSpaceViaShareSheetCount,
         {"metrics_share_space_via_share_sheet_count", "ratings_share_space_via_share_sheet_count"}},
        {incrementSmartRenameCount, {"metrics_smart_rename_count"}},
        {incrementViewTodaySpaceCount, {"metrics_view_today_space_count"}},
        {incrementViewWhatsNewCount, {"metrics_view_whats_new_count"}},
    };
    incrementViewWhatsNewCount(*database);
    for (const auto& step : cases) {
        auto expected = data();
        for (const auto& member : step.members) {
            expected.set(member, JSON(expected.intValue(member).value_or(0) + 1));
            EXPECT_TRUE(codingKey(member)) << member;
        }
        step.increment(*database);
        EXPECT_EQ(data(), expected) << step.members.front();
    }

    // Every counter reads back where it was counted.
    const auto metrics = getMetrics(*database);
    EXPECT_EQ(Metrics::fromJSON(metrics.toJSON()), metrics);
    const auto encoded = metrics.toJSON();
    for (const auto& [name, value] : *encoded.dictionaryValue()) {
        EXPECT_EQ(value, name == "viewWhatsNewCount" ? 2 : 1) << name;
    }
    EXPECT_EQ(getRatingPromptMetrics(*database), (RatingPromptMetrics{1, 1, 1, 1, 1, std::nullopt}));
}

TEST_F(UsageDataTests, MemberNamesReadBackOnlyUnderTheirOwnPrefix) {
    EXPECT_EQ(codingKey("metrics_launch_app_count"), CodingKey(MetricsKey::launchAppCount));
    EXPECT_EQ(codingKey("ratings_launch_app_count"), CodingKey(RatingsKey::launchAppCount));
    EXPECT_EQ(codingKey("ratings_showed_rating_request_at"), CodingKey(RatingsKey::showedRatingRequestAt));
    for (const char* name :
         {"metrics_create_item_count", "ratings_smart_rename_count", "launch_app_count", "metrics_", ""}) {
        EXPECT_EQ(codingKey(name), std::nullopt) << name;
    }
    EXPECT_EQ(memberName(MetricsKey::viewWhatsNewCount), "metrics_view_whats_new_count");
    EXPECT_TRUE(throwsError<Models::DecodingError>([] {
        Metrics::fromJSON(JSON::dictionary({{"launchAppCount", 1}}));
    }));
}

// The metrics process subtracts what it reported: counts made meanwhile stay, nothing goes below 0, and a
// negative amount (which would raise a counter) is refused whole.
TEST_F(UsageDataTests, DecrementsSubtractWhatWasReportedAndRefuseNegativeCounts) {
    Metrics reported;
    reported.launchAppCount = 1;
    decrementMetrics(reported, *database);
    EXPECT_TRUE(raw("SELECT id FROM usage_data;").empty());

    for (int n = 0; n < 3; ++n) incrementLaunchAppCount(*database);
    incrementSmartRenameCount(*database);
    reported.smartRenameCount = 5;
    decrementMetrics(reported, *database);
    EXPECT_EQ(getMetrics(*database).launchAppCount, 2);
    EXPECT_EQ(getMetrics(*database).smartRenameCount, 0);
    EXPECT_EQ(getRatingPromptMetrics(*database).launchAppCount, 3);

    updateShowedRatingRequestAt(date(1'234'567'890'123'456), *database);
    decrementRatingPromptMetrics({0, 0, 2, 0, 0, std::nullopt}, *database);
    EXPECT_EQ(getRatingPromptMetrics(*database), (RatingPromptMetrics{0, 0, 1, 0, 0, date(1'234'567'890'123'456)}));

    const auto before = data();
    Metrics negative;
    negative.activateAppCount = 1;
    negative.viewWhatsNewCount = -4;
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] { decrementMetrics(negative, *database); }));
    EXPECT_TRUE(throwsError<SQLite::SQLiteError>([&] {
        decrementRatingPromptMetrics({0, 0, 0, 0, INT64_MIN, std::nullopt}, *database);
    }));
    EXPECT_EQ(data(), before);
}

TEST_F(UsageDataTests, RowsReadWithTheUsageDataIdentifierAndFailOnDataThatIsNotJSON) {
    database->execute("INSERT INTO usage_data VALUES ('b3RoZXI', '[1]', '2020-01-01T00:00:00.000000Z');");
    const auto all = RecordTable<UsageDataTable>::getAll(*database);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, UsageData::id());
    EXPECT_EQ(all[0].id.base64URLEncodedString(), "dXNhZ2VfZGF0YV9pZA");
    database->execute("DELETE FROM usage_data;");

    incrementActivateAppCount(*database);
    database->execute("UPDATE usage_data SET data = '[1, 2]';");
    EXPECT_TRUE(getMetrics(*database).isEmpty());
    database->execute("UPDATE usage_data SET data = 'not json';");
    EXPECT_ANY_THROW(getMetrics(*database));
    EXPECT_ANY_THROW(getRatingPromptMetrics(*database));
}

TEST_F(UsageDataTests, TheMetricsPublisherIgnoresChangesOfTheRatingCounts) {
    SQLite::testing::Inbox<Metrics> received;
    auto subscription = metricsPublisher(*database) | sink([](const Completion<std::exception_ptr>&) {},
                                                           [&](Metrics metrics) { received.put(metrics); });
    ASSERT_TRUE(received.waitForCount(1));
    EXPECT_TRUE(received.values()[0].isEmpty());

    incrementCreateItemCount(*database);
    updateShowedRatingRequestAt(date(5), *database);
    SQLite::testing::drain(database->sqlite()->publisherQueue());
    EXPECT_EQ(received.values().size(), 1u);

    incrementSmartRenameCount(*database);
    ASSERT_TRUE(received.waitForCount(2));
    EXPECT_EQ(received.values()[1].smartRenameCount, 1);

    SQLite::testing::Inbox<RatingPromptMetrics> ratings;
    auto ratingsSubscription =
        ratingPromptMetricsPublisher(*database) |
        sink([](const Completion<std::exception_ptr>&) {}, [&](RatingPromptMetrics value) { ratings.put(value); });
    ASSERT_TRUE(ratings.waitForCount(1));
    EXPECT_EQ(ratings.values()[0], (RatingPromptMetrics{1, 0, 0, 0, 0, date(5)}));
}

}  // namespace
}  // namespace quoril::Database::testing
