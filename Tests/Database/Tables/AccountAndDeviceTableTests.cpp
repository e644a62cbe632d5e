#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

#include <algorithm>

namespace quoril::Database {
namespace {

using namespace testing;
using SQLite::SQLiteValue;

Models::Account account(std::string_view accountID, std::int64_t generation, std::string name) {
    auto metadata = Models::AccountMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"emoji", "🦊"}}));
    return Models::Account{id(accountID), generation,     std::move(name), metadata, Data(32, 1),
                           Data(32, 2),   date(1'700'000'000'123'456)};
}

Models::Device device(std::string_view deviceID, std::string name, std::optional<std::string> icon = std::nullopt) {
    return Models::Device{id(deviceID), std::move(name), Models::DeviceColor{Models::DeviceColor::V1::blue},
                          std::move(icon), Data(32, 3), Data(32, 4)};
}

class SyncTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        AccountTable::createTableAndIndexes(*database);
        DeviceTable::createTableAndIndexes(*database);
        // The parts of the timelines table that memberships and owners refer to.
        database->execute("CREATE TABLE timelines (id TEXT PRIMARY KEY, space_id TEXT, owner_id TEXT);");
        AccountTable::createAccountMembershipsTable(*database);
        DeviceTable::createDeviceMembershipsTable(*database);
    }
};

TEST_F(SyncTableTests, CommonOperationsOnAnyTable) {
    const auto a = device("YWFhYQ", "A"), b = device("YmJiYg", "B"), c = device("Y2NjYw", "C");
    for (const auto& record : {a, b, c}) DeviceTable::insert(record, *database);

    EXPECT_EQ(DeviceTable::getForID(id("bm9uZQ"), *database), std::nullopt);
    EXPECT_NO_THROW(DeviceTable::deleteWithID(id("bm9uZQ"), *database));
    EXPECT_FALSE(DeviceTable::exists(id("bm9uZQ"), *database));
    EXPECT_TRUE(DeviceTable::exists(b.id, *database));
    EXPECT_TRUE(DeviceTable::getForIDs({}, *database).empty());
    auto found = DeviceTable::getForIDs({a.id, a.id, c.id, id("bm9uZQ")}, *database);
    std::sort(found.begin(), found.end(), DeviceTable::ascendingByID());
    EXPECT_EQ(found, (std::vector{c, a}));

    auto all = DeviceTable::getAll(*database);
    std::sort(all.begin(), all.end(), DeviceTable::descendingByID());
    EXPECT_EQ(all, (std::vector{b, a, c})) << "b before a in descending order";
    EXPECT_EQ(DeviceTable::descendingByID().compare(a, a), ComparisonResult::orderedSame);

    DeviceTable::deleteAll({}, *database);
    DeviceTable::deleteAll({a.id, c.id}, *database);
    EXPECT_EQ(DeviceTable::getAllIDs(*database), std::vector<Identifier>{b.id});

    // A row whose key is not text fails the whole list of identifiers.
    database->execute("PRAGMA ignore_check_constraints = ON;");
    database->execute("INSERT INTO devices (id, name, color, sealing_public_key, signing_public_key) "
                      "VALUES (x'07', 'x', 'blue.1', x'00', x'00');");
    database->execute("PRAGMA ignore_check_constraints = OFF;");
    try {
        DeviceTable::getAllIDs(*database);
        ADD_FAILURE() << "an id that is not text must fail";
    } catch (const DatabaseTableCodingError& error) {
        EXPECT_EQ(error.errorCase(), DatabaseTableCodingErrorCase::invalidID);
    }

    EXPECT_THROW(database->write("INSERT INTO devices (id, name, color, sealing_public_key, signing_public_key) "
                                 "VALUES ('ZGRkZA', NULL, 'blue.1', x'00', x'00');"),
                 SQLite::SQLiteError)
        << "a required column refuses NULL";

    auto arguments = addingUpdatedAt({{"updated_at", SQLiteValue::text("old")}}, date(1'000'001));
    EXPECT_EQ(arguments.at("updated_at"), SQLiteValue::text("1970-01-01T00:00:01.000001Z"));
    EXPECT_EQ(quotedIdentifiers({a.id, b.id}, ","), "'YWFhYQ','YmJiYg'");
}

TEST_F(SyncTableTests, AccountsRoundTripAndTheLastUpsertWinsWhateverItsGeneration) {
    const auto first = account("YWNjMQ", 5, "Ada");
    AccountTable::upsert(first, *database);
    EXPECT_EQ(AccountTable::getForID(first.id, *database), first);
    EXPECT_EQ(SQLite::value<std::string>(raw("SELECT created_at FROM accounts;").front(), "created_at"),
              "2023-11-14T22:13:20.123456Z");

    for (std::int64_t generation : {7, 3}) {
        const auto again = account("YWNjMQ", generation, "Ada " + std::to_string(generation));
        AccountTable::upsert(again, *database);
        EXPECT_EQ(AccountTable::getAll(*database), std::vector{again}) << "generation is not compared";
    }
    EXPECT_THROW(AccountTable::insert(first, *database), SQLite::SQLiteError);

    const auto second = account("YWNjMg", 1, "Zed");
    AccountTable::insert(second, *database);
    auto ordered = database->read(AccountTable::getAllSQL);
    EXPECT_EQ(AccountTable::records(ordered).front(), second) << "names in descending order";
}

TEST_F(SyncTableTests, OwnersAndAccountMemberships) {
    const auto owner = account("b3duZXI", 1, "Owner");
    AccountTable::insert(owner, *database);
    database->execute(
        "INSERT INTO timelines VALUES ('dGwx', 'c3Ax', 'b3duZXI'), ('dGwy', 'c3Ay', 'Z2hvc3Q'), ('dGwz', 'c3Az', NULL), "
        "('not base64!', NULL, NULL);");
    EXPECT_EQ(AccountTable::getOwner(id("c3Ax"), *database), owner);
    EXPECT_EQ(AccountTable::getOwner(id("c3Ay"), *database), std::nullopt) << "owner without a row";
    EXPECT_EQ(AccountTable::getOwner(id("bm9uZQ"), *database), std::nullopt) << "space without a timeline";

    for (int round = 0; round < 2; ++round) {
        AccountTable::insertMemberships({owner.id, id("YWNjMg")}, id("dGwx"), AccountTable::insertMembershipSQL,
                                        *database);
    }
    AccountTable::insertMemberships({owner.id}, id("dGwy"), AccountTable::insertMembershipSQL, *database);
    database->execute("INSERT INTO account_memberships VALUES ('dGwz', 'b3duZXI'), ('not base64!', 'b3duZXI');");
    auto joined = AccountTable::getJoinedTimelineIDsForID(owner.id, *database);
    std::sort(joined.begin(), joined.end(), [](const auto& l, const auto& r) {
        return l.base64URLEncodedString() < r.base64URLEncodedString();
    });
    EXPECT_EQ(joined, (std::vector{id("dGwx"), id("dGwy"), id("dGwz")})) << "the bad timeline text is skipped";

    EXPECT_NO_THROW(AccountTable::deleteMemberships({}, id("dGwx"), *database));
    AccountTable::deleteMemberships({id("YWNjMg")}, id("dGwx"), *database);
    database->execute("DELETE FROM timelines WHERE id = 'dGwy';");
    EXPECT_EQ(raw("SELECT * FROM account_memberships WHERE timeline_id IN ('dGwx', 'dGwy');").size(), 1u)
        << "one removed by the worker, one by the timeline's deletion";
}

TEST_F(SyncTableTests, DevicesAndDeviceMemberships) {
    const auto phone = device("cGhvbmU", "Phone");
    DeviceTable::upsert(phone, *database);
    EXPECT_TRUE(raw("SELECT icon_name FROM devices;").front().at("icon_name").isNull());
    EXPECT_EQ(DeviceTable::getForID(phone.id, *database), phone);

    auto changed = Models::Device{phone.id, "Renamed", Models::DeviceColor{Models::DeviceColor::V1::pink}, "iphone",
                                  Data(32, 9), Data(32, 8)};
    DeviceTable::upsert(changed, *database);
    EXPECT_EQ(DeviceTable::getAll(*database), std::vector{changed});

    database->execute("UPDATE devices SET color = 'mauve.2';");
    EXPECT_EQ(DeviceTable::getForID(phone.id, *database)->color, Models::DeviceColor{Models::DeviceColor::V1::grey});

    database->execute("INSERT INTO timelines (id) VALUES ('dGwx'), ('dGwy'), ('bad text!');");
    for (int round = 0; round < 2; ++round) {
        DeviceTable::addDeviceMemberships({phone.id, id("b3RoZXI")}, id("dGwx"), DeviceTable::insertMembershipSQL,
                                          *database);
    }
    DeviceTable::addDeviceMemberships({phone.id}, id("dGwy"), DeviceTable::insertMembershipSQL, *database);
    database->execute("INSERT INTO device_memberships VALUES ('bad text!', 'cGhvbmU');");
    EXPECT_EQ(DeviceTable::getJoinedTimelineIDsForID(phone.id, *database).size(), 2u);

    DeviceTable::removeDeviceMemberships({}, id("dGwx"), *database);
    EXPECT_EQ(raw("SELECT * FROM device_memberships WHERE timeline_id = 'dGwx';").size(), 2u);
    DeviceTable::removeDeviceMemberships({phone.id, id("b3RoZXI")}, id("dGwx"), *database);
    database->execute("DELETE FROM timelines WHERE id = 'dGwy';");
    EXPECT_EQ(raw("SELECT * FROM device_memberships;").size(), 1u) << "only the row without a timeline is left";
}

}  // namespace
}  // namespace quoril::Database
