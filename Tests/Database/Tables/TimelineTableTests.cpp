#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;

Models::Timeline timeline(std::string_view timelineID, std::string_view spaceID, bool isJoined = true,
                          bool isLocalOnly = false) {
    return Models::Timeline{id(timelineID), id(spaceID), id("b3duZXI"), 3, isLocalOnly, isJoined, false};
}

Models::TimelineLink link(std::int64_t generation, std::uint8_t keyByte, bool isJoined = true) {
    auto metadata = Models::TimelineLinkMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"g", generation}}));
    return Models::TimelineLink{id("bGluaw"),
                                id("dGwx"),
                                generation,
                                Data(32, keyByte),
                                Models::KeyPair(Data(32, 0x50), Data(32, std::uint8_t(keyByte + 1))),
                                metadata,
                                Models::TimelineLinkEncryptedMetadata::empty(),
                                false,
                                isJoined,
                                date(1'000'000),
                                Models::TimelineLink::CompareBase{metadata, Models::TimelineLinkEncryptedMetadata::empty(),
                                                                  std::nullopt},
                                1};
}

class TimelineTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        TimelineTable::createTableAndIndexes(*database);
        TimelineLinkTable::createTableAndIndexes(*database);
        SpaceKeyPairTable::createTableAndIndexes(*database);
    }
};

TEST_F(TimelineTableTests, UpsertKeepsTheLocalFlagsAndTheSpaceHoldsOneTimeline) {
    TimelineTable::upsert(timeline("dGwx", "c3Ax", true, true), *database);
    auto changed = Models::Timeline{id("dGwx"), id("c3Bh"), std::nullopt, 9, false, false, true};
    TimelineTable::upsert(changed, *database);
    EXPECT_EQ(TimelineTable::getForID(id("dGwx"), *database),
              (Models::Timeline{id("dGwx"), id("c3Bh"), std::nullopt, 9, true, true, false}));
    EXPECT_THROW(TimelineTable::upsert(timeline("dGwy", "c3Bh"), *database), SQLite::SQLiteError);

    TimelineTable::update(std::nullopt, false, id("dGwx"), *database);
    EXPECT_THROW(TimelineTable::update(std::nullopt, std::nullopt, id("dGwx"), *database), SQLite::SQLiteError);
    EXPECT_EQ(TimelineTable::getAllJoinedIDs(*database), std::vector{id("dGwx")});
    EXPECT_EQ(TimelineTable::getForIDs({id("dGwx"), id("bm9uZQ"), id("dGwx")}, *database).size(), 2u);
    EXPECT_EQ(TimelineTable::getForSpaceID(id("c3Ax"), *database), std::nullopt);
    EXPECT_EQ(TimelineTable::getIDForSpaceID(id("c3Bh"), *database), id("dGwx"));

    database->execute("UPDATE timelines SET owner_id = 'not base64!', is_joined = 2;");
    auto read = TimelineTable::getForSpaceID(id("c3Bh"), *database);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ownerID, std::nullopt);
    EXPECT_TRUE(read->isJoined);
}

TEST_F(TimelineTableTests, ALateOlderLinkNeverOverwritesNewerKeys) {
    TimelineTable::insert(timeline("dGwx", "c3Ax"), *database);
    struct Case {
        std::int64_t stored;
        std::int64_t incoming;
        bool replaces;
    };
    for (const auto& testCase : {Case{5, 4, false}, Case{5, 5, false}, Case{5, 6, true}}) {
        SCOPED_TRACE(testCase.incoming);
        TimelineLinkTable::deleteWithTimelineID(id("dGwx"), *database);
        const auto stored = link(testCase.stored, 0x10);
        TimelineLinkTable::upsert(stored, *database);
        TimelineLinkTable::update(false, true, stored.id, *database);
        auto incoming = link(testCase.incoming, 0x20);
        TimelineLinkTable::upsert(incoming, *database);

        auto read = *TimelineLinkTable::getForID(stored.id, *database);
        EXPECT_EQ(read.symmetricKey, testCase.replaces ? incoming.symmetricKey : stored.symmetricKey);
        EXPECT_EQ(read.keyPair, testCase.replaces ? incoming.keyPair : stored.keyPair);
        EXPECT_EQ(read.generation, testCase.replaces ? testCase.incoming : testCase.stored);
        EXPECT_FALSE(read.isJoined) << "the local flags stay as stored";
        EXPECT_TRUE(read.isLocalOnly);
    }
}

TEST_F(TimelineTableTests, AStoredLinkWhoseKeyNoLongerOpensIsRepairedByANewerCopy) {
    TimelineTable::insert(timeline("dGwx", "c3Ax"), *database);
    TimelineLinkTable::upsert(link(5, 0x10), *database);
    // The sealed key cut short: the stored row no longer reads.
    database->execute("UPDATE timeline_links SET symmetric_key = substr(symmetric_key, 1, 40);");
    EXPECT_ANY_THROW(TimelineLinkTable::getForID(id("bGluaw"), *database));

    const auto newer = link(6, 0x20);
    TimelineLinkTable::upsert(newer, *database);
    const auto read = TimelineLinkTable::getForID(newer.id, *database);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->symmetricKey, newer.symmetricKey);
    EXPECT_EQ(read->generation, 6);
}

TEST_F(TimelineTableTests, LinkColumnsReadLenientlyOrFailAsTheirKindSays) {
    TimelineTable::insert(timeline("dGwx", "c3Ax"), *database);
    const auto stored = link(1, 0x10);
    TimelineLinkTable::insert(stored, *database);
    EXPECT_EQ(TimelineLinkTable::getForTimelineID(id("dGwx"), *database), stored);
    EXPECT_EQ(TimelineLinkTable::getAllJoinedTimelines(*database), std::vector{stored});
    EXPECT_EQ(SQLite::value<std::string>(raw("SELECT compare_base FROM timeline_links;").front(), "compare_base"),
              R"({"encrypted_metadata":"{\"version\":1}","metadata":"{\"g\":1,\"version\":1}"})");

    database->execute("UPDATE timeline_links SET expires_at = 'soon';");
    EXPECT_EQ(TimelineLinkTable::getForID(stored.id, *database)->expiresAt, std::nullopt);
    TimelineLinkTable::updateExpiresAt(std::nullopt, stored.id, *database);
    EXPECT_TRUE(raw("SELECT expires_at FROM timeline_links;").front().at("expires_at").isNull());

    database->execute("UPDATE timeline_links SET compare_base = '[]';");
    try {
        TimelineLinkTable::getForID(stored.id, *database);
        ADD_FAILURE() << "an array is no compare base";
    } catch (const TimelineLinkCodingError& error) {
        EXPECT_EQ(error.errorCase(), TimelineLinkCodingErrorCase::couldNotDecodeCompareBase);
    }
    database->execute("UPDATE timeline_links SET compare_base = NULL, metadata = '{}';");
    EXPECT_ANY_THROW(TimelineLinkTable::getAllJoinedTimelines(*database)) << "metadata without its version";
}

TEST_F(TimelineTableTests, KeyPairsChangeOnlyForAHigherGenerationAndReadNewestFirst) {
    auto pair = [](std::string_view pairID, std::int64_t generation, std::uint8_t key) {
        return Models::SpaceKeyPair{id(pairID), id("c3Ax"), generation, Data(32, key), Data(32, std::uint8_t(key + 1))};
    };
    SpaceKeyPairTable::upsert(pair("cDE", 2, 0x10), *database);
    SpaceKeyPairTable::upsert(pair("cDE", 2, 0x20), *database);
    EXPECT_EQ(SpaceKeyPairTable::getForID(id("cDE"), *database), pair("cDE", 2, 0x10));
    SpaceKeyPairTable::upsert(pair("cDE", 3, 0x20), *database);
    EXPECT_EQ(SpaceKeyPairTable::getForID(id("cDE"), *database), pair("cDE", 3, 0x20));
    SpaceKeyPairTable::insert(pair("cDI", 7, 0x30), *database);
    EXPECT_THROW(SpaceKeyPairTable::insert(pair("cDM", 7, 0x40), *database), SQLite::SQLiteError)
        << "one pair per space and generation";

    auto pairs = SpaceKeyPairTable::getAllForSpaceID(id("c3Ax"), *database);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].generation, 7);
    EXPECT_TRUE(SpaceKeyPairTable::getAllForSpaceID(id("b3RoZXI"), *database).empty());
    SpaceKeyPairTable::deleteAllForSpaceID(id("c3Ax"), *database);
    EXPECT_TRUE(SpaceKeyPairTable::getAll(*database).empty());
}

}  // namespace
}  // namespace quoril::Database
