#include "Database/Sync.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;

class SyncOffsetTests : public DatabaseFixture {
protected:
    void SetUp() override { SyncOffsetTable::createTableAndIndexes(*database); }
};

TEST_F(SyncOffsetTests, EachLogKeepsItsLastOffset) {
    const auto log = id("bG9n");
    EXPECT_EQ(Sync::offsetForTimelineWithID(log, *database), 0);
    Sync::setOffsetForTimelineWithID(40, log, *database);
    Sync::setOffsetForTimelineWithID(12, log, *database);
    EXPECT_EQ(Sync::offsetForTimelineWithID(log, *database), 12) << "a smaller offset replaces a larger one";
    EXPECT_EQ(raw("SELECT * FROM sync_offsets;").size(), 1u);

    Sync::setOffsetForAccountWithID(5, log, *database);
    Sync::setOffsetForDeviceWithID(6, log, *database);
    EXPECT_EQ(raw("SELECT * FROM sync_offsets;").size(), 3u);
    Sync::removeOffsetForAccountWithID(log, *database);
    EXPECT_EQ(Sync::offsetForAccountWithID(log, *database), 0);
    EXPECT_EQ(Sync::offsetForDeviceWithID(log, *database), 6);
    EXPECT_THROW(SyncOffsetTable::insert(SyncOffset{log, SyncOffset::Type::device, 1}, *database), SQLite::SQLiteError);

    EXPECT_EQ(SyncOffsetTable::getForID(log, *database)->id, log);
    Sync::removeAllOffsets(*database);
    EXPECT_TRUE(SyncOffsetTable::getAll(*database).empty());
    EXPECT_EQ(Sync::offsetForDeviceWithID(log, *database), 0);
}

TEST_F(SyncOffsetTests, AnUnknownKindFailsTheRow) {
    database->execute("INSERT INTO sync_offsets VALUES ('bG9n', 'space', 1);");
    try {
        SyncOffsetTable::getAll(*database);
        ADD_FAILURE() << "a kind outside the three must not decode";
    } catch (const Models::DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), "invalid type");
        EXPECT_EQ(error.codingPath(), Models::CodingPath{"type"});
    }
}

}  // namespace
}  // namespace quoril::Database
