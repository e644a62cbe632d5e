#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::DayDate;

Models::Item item(std::string_view itemID, std::int64_t generation, std::int64_t localCreatedAt = 1'000'000) {
    auto metadata = Models::ItemEncryptedMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"g", generation}}));
    return Models::Item{id(itemID),  id("ZGV2"),          std::nullopt, generation, Data(32, std::uint8_t(generation)),
                        metadata,    date(localCreatedAt), std::nullopt, std::nullopt,
                        Models::Item::CompareBase{metadata}, 1};
}

Models::Space space(std::string_view spaceID, std::int64_t generation, std::string name,
                    std::optional<std::string> email = std::nullopt) {
    auto metadata = Models::SpaceMetadata::empty();
    auto encrypted = Models::SpaceEncryptedMetadata::empty();
    auto theme = Models::Space::Theme::purple();
    return Models::Space{id(spaceID), std::nullopt, generation, name, theme, std::nullopt, false, false, false, false,
                         metadata, encrypted, Models::ItemsSortingMode::createdAt, std::nullopt,
                         Models::Space::CompareBase{name, theme, metadata, encrypted, email}, email, 1};
}

class SpaceAndItemTableTests : public DatabaseFixture {
protected:
    void SetUp() override {
        database->inTransaction([](DatabaseProtocol& handle) {
            ItemTable::executeCreateTableAndIndexes(handle);
            SpaceTable::executeCreateTableAndIndexes(handle);
            createItemMembershipsTable(handle);
            createItemsInDaysTable(handle);
            TimelineTable::createTableAndIndexes(handle);
            AccountTable::executeCreateTableAndIndexes(handle);
            AccountTable::createAccountMembershipsTable(handle);
            DeviceTable::createTableAndIndexes(handle);
            DeviceTable::createDeviceMembershipsTable(handle);
        });
    }
};

TEST_F(SpaceAndItemTableTests, ItemsChangeOnlyForAHigherGenerationAndKeepTheirLocalFields) {
    struct Case {
        std::int64_t stored;
        std::int64_t incoming;
        bool replaces;
    };
    for (const auto& testCase : {Case{5, 4, false}, Case{5, 5, false}, Case{5, 6, true}}) {
        SCOPED_TRACE(testCase.incoming);
        ItemTable::deleteAll({id("aXRlbQ")}, *database);
        auto stored = item("aXRlbQ", testCase.stored, 1'000'000);
        ItemTable::upsert(stored, *database);
        auto incoming = item("aXRlbQ", testCase.incoming, 9'000'000);
        incoming.uiVersion = 7;
        ItemTable::upsert(incoming, *database);
        auto read = *ItemTable::getForID(stored.id, *database);
        auto expected = testCase.replaces ? incoming : stored;
        expected.localCreatedAt = stored.localCreatedAt;
        expected.uiVersion = stored.uiVersion;
        EXPECT_EQ(read, expected);
    }
    EXPECT_THROW(ItemTable::insert(item("aXRlbQ", 1), *database), SQLite::SQLiteError);
    EXPECT_NO_THROW(ItemTable::insertOrIgnore(item("aXRlbQ", 1), *database));
    EXPECT_EQ(ItemTable::getForID(id("aXRlbQ"), *database)->generation, 6);
}

TEST_F(SpaceAndItemTableTests, ItemReadsByListDayAndCompareBase) {
    const std::int64_t evening = 1'700'004'600'000'000;  // 2023-11-14T23:30:00Z
    const std::int64_t nextMorning = evening + 3'600'000'000;
    for (const auto& [itemID, at] : {std::pair{"YWFh", evening}, {"YmJi", evening + 1}, {"Y2Nj", nextMorning}}) {
        ItemTable::insert(item(itemID, 1, at), *database);
    }
    EXPECT_EQ(ItemTable::getCount(item("YWFh", 1, evening), {id("YWFh"), id("YmJi"), id("Y2Nj")}, *database), 2);
    EXPECT_EQ(ItemTable::getCount(item("YWFh", 1, evening), {}, *database), 0);

    auto listed = ItemTable::getForIDs({id("YWFh"), id("YmJi"), id("Y2Nj")}, std::nullopt, *database);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.front().id, id("YmJi")) << "descending identifier text";
    EXPECT_TRUE(ItemTable::getForIDs({}, std::nullopt, *database).empty());
    EXPECT_TRUE(ItemTable::getForIDs({id("YWFh")}, 0, *database).empty());
    EXPECT_TRUE(ItemTable::getForIDsSQL({}, std::nullopt).ends_with("LIMIT -1;"));

    database->execute("UPDATE items SET created_by_account_id = 'not base64!' WHERE id = 'YWFh';");
    EXPECT_EQ(ItemTable::getForID(id("YWFh"), *database)->createdByAccountID, std::nullopt);
    for (const char* base : {"'{}'", "'[]'"}) {
        database->execute(std::string("UPDATE items SET compare_base = ") + base + " WHERE id = 'YWFh';");
        try {
            ItemTable::getForID(id("YWFh"), *database);
            ADD_FAILURE() << base;
        } catch (const ItemCodingError& error) {
            EXPECT_EQ(error.errorCase(), ItemCodingErrorCase::couldNotDecodeCompareBase);
        }
    }
    database->execute("UPDATE items SET compare_base = NULL WHERE id = 'YWFh';");
    EXPECT_EQ(ItemTable::getForID(id("YWFh"), *database)->compareBase, std::nullopt);
}

TEST_F(SpaceAndItemTableTests, SpacesUpsertOnlyWhatTheServerOwnsAndKeepTheirAddressInTheCompareBase) {
    auto stored = space("c3Ax", 5, "Home", "home@example.test");
    stored.isPinned = true;
    stored.background = Models::Space::Background::green2;
    SpaceTable::insert(stored, *database);
    const auto read = *SpaceTable::getForID(stored.id, *database);
    EXPECT_EQ(read, stored);
    EXPECT_FALSE(read.hasLocalChanges()) << "the address survives the round trip";

    struct Case {
        std::int64_t incoming;
        bool replaces;
    };
    for (const auto& testCase : {Case{4, false}, Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(testCase.incoming);
        auto incoming = space("c3Ax", testCase.incoming, "Renamed", "new@example.test");
        SpaceTable::upsert(incoming, *database);
        auto now = *SpaceTable::getForID(stored.id, *database);
        EXPECT_EQ(now.name, testCase.replaces ? "Renamed" : "Home");
        EXPECT_EQ(now.emailAddress, testCase.replaces ? incoming.emailAddress : stored.emailAddress);
        EXPECT_TRUE(now.isPinned) << "local fields stay";
        EXPECT_EQ(now.background, Models::Space::Background::green2);
    }

    auto day = space("ZGF5", 1, "March");
    day.encryptedMetadata = Models::SpaceEncryptedMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"day", "2024-3-5"}}));
    SpaceTable::insert(day, *database);
    EXPECT_EQ(SQLite::value<std::string>(raw("SELECT day FROM spaces WHERE id = 'ZGF5';").front(), "day"), "2024-03-05");
    auto badDay = space("YmFk", 1, "Bad");
    badDay.encryptedMetadata = Models::SpaceEncryptedMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"day", "soon"}}));
    EXPECT_ANY_THROW(SpaceTable::insert(badDay, *database));

    database->execute("UPDATE spaces SET theme = 'plaid.9', sort_items_by = 'size', background = 'x' WHERE id = 'ZGF5';");
    auto odd = *SpaceTable::getForID(id("ZGF5"), *database);
    EXPECT_EQ(odd.theme, Models::Space::Theme::default_());
    EXPECT_EQ(odd.sortItemsBy, Models::ItemsSortingMode::createdAt);
    EXPECT_EQ(odd.background, std::nullopt);
    EXPECT_EQ(SpaceTable::getThemeForID(id("bm9uZQ"), *database), Models::Space::Theme::default_());
    EXPECT_FALSE(SpaceTable::getIsLockedForID(id("bm9uZQ"), *database));
    EXPECT_THROW(SpaceTable::updateName("x", 2, id("bm9uZQ"), *database), SpaceError);
}

TEST_F(SpaceAndItemTableTests, WhoMayDeleteASpace) {
    for (const auto& [spaceID, name] : {std::pair{"bG9ja2Vk", "Locked"}, {"b3duZWQ", "Owned"}, {"ZnJlZQ", "Free"},
                                        {"bG9uZQ", "Alone"}}) {
        SpaceTable::insert(space(spaceID, 1, name), *database);
    }
    database->execute("UPDATE spaces SET metadata = json_set(metadata, '$.is_locked', 1) WHERE id = 'bG9ja2Vk';");
    TimelineTable::insert({id("dDE"), id("bG9ja2Vk"), std::nullopt, 0, false, true, false}, *database);
    TimelineTable::insert({id("dDI"), id("b3duZWQ"), id("YWRh"), 0, false, true, false}, *database);
    TimelineTable::insert({id("dDM"), id("ZnJlZQ"), std::nullopt, 0, false, true, false}, *database);
    struct Case {
        const char* space;
        std::optional<Identifier> account;
        bool allowed;
    };
    for (const auto& testCase : {Case{"bG9ja2Vk", std::nullopt, false}, Case{"b3duZWQ", id("YWRh"), true},
                                 Case{"b3duZWQ", id("Ym9i"), false}, Case{"b3duZWQ", std::nullopt, false},
                                 Case{"ZnJlZQ", std::nullopt, true}, Case{"bG9uZQ", id("YWRh"), false}}) {
        EXPECT_EQ(SpaceTable::canSpaceWithIDBeDeletedBy(id(testCase.space), testCase.account, *database), testCase.allowed)
            << testCase.space;
    }
}

TEST_F(SpaceAndItemTableTests, ItemsMembershipsAndDaysStayInStep) {
    SpaceTable::insert(space("c3Ax", 1, "Home"), *database);
    for (const char* itemID : {"YWFh", "YmJi"}) ItemTable::insert(item(itemID, 1), *database);
    const DayDate monday{2024, 3, 4};
    const DayDate tuesday{2024, 3, 5};

    SpaceTable::addItemsWithIDs({id("YWFh"), id("YmJi")}, id("c3Ax"), monday, *database);
    SpaceTable::addItemsWithIDs({id("YWFh")}, id("c3Ax"), monday, *database);
    SpaceTable::addItemsWithIDs({id("YWFh")}, id("c3Ax"), tuesday, *database);
    auto membership = *ItemMembershipTable::getForSpaceID(id("c3Ax"), id("YWFh"), *database);
    EXPECT_EQ(membership.metadata.days(), (std::vector{monday, tuesday}));
    EXPECT_EQ(membership.generation, 0);
    EXPECT_EQ(SpaceTable::getAllDaysContainingItemID(id("YWFh"), id("c3Ax"), *database), (std::vector{monday, tuesday}));
    EXPECT_EQ(SpaceTable::getMostRecentNonEmptyDay(id("c3Ax"), id("YmJi"), *database), monday);

    SpaceTable::removeItemsWithIDsFromDay({id("YWFh")}, monday, id("c3Ax"), *database);
    membership = *ItemMembershipTable::getForSpaceID(id("c3Ax"), id("YWFh"), *database);
    EXPECT_EQ(membership.metadata.days(), std::vector{tuesday});
    EXPECT_EQ(SpaceTable::getItemIDsForDay(monday, id("c3Ax"), *database), std::vector{id("YmJi")});

    SpaceTable::updateItemInDays(id("c3Ax"), id("YmJi"), {tuesday, tuesday}, *database);
    EXPECT_EQ(getDaysOfItem(id("c3Ax"), id("YmJi"), *database), std::vector{tuesday});
    SpaceTable::updateItemInDays(id("c3Ax"), id("YmJi"), {}, *database);
    EXPECT_TRUE(getDaysOfItem(id("c3Ax"), id("YmJi"), *database).empty());
    EXPECT_THROW(runForDaysOfItem(insertItemInDaySQL, {monday}, id("c3Ax"), id("Y2Nj"), *database), SQLite::SQLiteError)
        << "a day needs the membership";

    SpaceTable::removeItemsWithIDs({id("YWFh")}, id("c3Ax"), *database);
    EXPECT_TRUE(SpaceTable::getAllDaysContainingItemID(id("YWFh"), id("c3Ax"), *database).empty());
    EXPECT_EQ(SpaceTable::getItemIDsForID(id("c3Ax"), *database), std::vector{id("YmJi")});
    EXPECT_EQ(SpaceTable::getFirstItemForID(id("c3Ax"), *database)->id, id("YmJi"));
}

TEST_F(SpaceAndItemTableTests, MembershipUpsertFollowsGenerationAndKeepsLocalFields) {
    SpaceTable::insert(space("c3Ax", 1, "Home"), *database);
    ItemTable::insert(item("YWFh", 1), *database);
    auto membership = [](std::int64_t generation, std::int64_t localCreatedAt) {
        return Models::ItemMembership{id("c3Ax"),
                                      id("YWFh"),
                                      generation,
                                      Models::ItemMembership::Metadata::forDays({DayDate{2024, 1, generation}}),
                                      date(localCreatedAt),
                                      date(5),
                                      std::nullopt,
                                      1};
    };
    ItemMembershipTable::upsert(membership(3, 100), *database);
    for (std::int64_t generation : {2, 3}) {
        ItemMembershipTable::upsert(membership(generation, 200), *database);
        EXPECT_EQ(ItemMembershipTable::getForSpaceID(id("c3Ax"), id("YWFh"), *database), membership(3, 100));
    }
    ItemMembershipTable::upsert(membership(4, 200), *database);
    EXPECT_EQ(ItemMembershipTable::getForSpaceID(id("c3Ax"), id("YWFh"), *database), membership(4, 100));

    ItemMembershipTable::update({}, std::nullopt, id("YWFh"), id("c3Ax"), *database);
    EXPECT_EQ(SQLite::value<std::string>(
                  raw("SELECT json_type(metadata, '$.encrypted_reactions') AS kind FROM item_memberships;").front(), "kind"),
              "array");
    EXPECT_EQ(SQLite::value<std::int64_t>(raw("SELECT ui_version FROM item_memberships;").front(), "ui_version"), 1);
}

}  // namespace
}  // namespace quoril::Database
