#include "ApplicationStore/Queries/ItemQueries.hpp"
#include "ApplicationStore/Queries/SpaceQueries.hpp"

#include "Database/Publishers/PublisherTestSupport.hpp"
#include "Platform/Reactive/Sink.hpp"

#include "ApplicationStore/Queries/QueryTestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Testing::Values;

using Database::ItemMembershipTable;
using Database::ItemTable;
using Database::SpaceTable;
using Database::TimelineTable;
using Database::testing::id;
using Database::testing::makeItem;
using Database::testing::makeMembership;
using Database::testing::makeSpace;
using Models::DayDate;

class SpaceAndItemQueriesTests : public Database::testing::PublisherFixture {
protected:
    SpaceAndItemQueriesTests() {
        SpaceTable::insert(makeSpace("c3Ax", "Trip"), *database);
        for (const char* itemID : {"aTE", "aTI", "aTM"}) ItemTable::insert(makeItem(itemID), *database);
        addMembership("aTE", 1, {february28, march1});
        addMembership("aTI", 3, {march1});
        addMembership("aTM", 2, {});
    }

    void addMembership(const char* itemID, std::int64_t localCreatedAt, const std::vector<DayDate>& days) {
        ItemMembershipTable::insert(makeMembership("c3Ax", itemID, localCreatedAt, days), *database);
        for (const auto& day : days) {
            database->write(Database::insertItemInDaySQL, {{"space_id", SQLite::sqliteValue(id("c3Ax"))},
                                                           {"item_id", SQLite::sqliteValue(id(itemID))},
                                                           {"day", SQLite::sqliteValue(day.stringValue())}});
        }
    }

    // Every later read of the database fails.
    void breakTheDatabase() {
        for (const char* table : {"spaces", "item_memberships", "items", "items_in_days", "notifications"}) {
            database->execute(std::string("DROP TABLE IF EXISTS ") + table + ";");
        }
    }

    const DayDate march1 = DayDate::fromString("2024-03-01");
    const DayDate february28 = DayDate::fromString("2024-02-28");
};

TEST_F(SpaceAndItemQueriesTests, FindsTheSpaceAndLatestDayOfAnItem) {
    auto found = spaceAndDayContainingItem(id("aTE"), *database);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->space.id, id("c3Ax"));
    EXPECT_EQ(found->day, march1);

    auto withoutDays = spaceAndDayContainingItem(id("aTM"), *database);
    ASSERT_TRUE(withoutDays);
    EXPECT_EQ(withoutDays->day, std::nullopt);
    EXPECT_EQ(spaceAndDayContainingItem(id("bm9uZQ"), *database), std::nullopt);
    EXPECT_EQ(spacesContaining(id("aTE"), *database).size(), 1u);

    breakTheDatabase();
    EXPECT_EQ(spaceAndDayContainingItem(id("aTE"), *database), std::nullopt);
    EXPECT_TRUE(spacesContaining(id("aTE"), *database).empty());
    EXPECT_EQ(spaceContainingItem(id("aTE"), *database), std::nullopt);
    EXPECT_EQ(space(id("c3Ax"), *database), std::nullopt);
}

TEST_F(SpaceAndItemQueriesTests, ListsEndWithTheirFallbackWhileOneSpaceFallsSilent) {
    Values spaces(topLevelSpacesPublisher(database));
    Values picker(pickerSpacesPublisher(database));
    Values one(spacePublisher(id("c3Ax"), database));
    Values missing(spacePublisher(id("bm9uZQ"), database));
    Values items(orderedItemIDsPublisher(id("c3Ax"), database));
    settle();
    ASSERT_EQ(spaces.all().size(), 1u);
    ASSERT_EQ(one.all().size(), 1u);
    EXPECT_TRUE(missing.all().empty());
    EXPECT_EQ(items.all().back(), (std::vector<Identifier>{id("aTI"), id("aTM"), id("aTE")}));

    breakTheDatabase();
    settle();
    EXPECT_EQ(spaces.all().back(), std::vector<Models::Space>{});
    EXPECT_TRUE(spaces.finished());
    EXPECT_EQ(picker.all().back(), Database::PickerSpaces::empty());
    EXPECT_TRUE(picker.finished());
    EXPECT_EQ(items.all().back(), std::vector<Identifier>{});
    EXPECT_TRUE(items.finished());
    // The space's screen keeps what it shows: no new value, and no end.
    EXPECT_EQ(one.all().size(), 1u);
    EXPECT_FALSE(one.finished());
    EXPECT_TRUE(missing.all().empty());
    EXPECT_FALSE(missing.finished());
}

TEST_F(SpaceAndItemQueriesTests, ListsItemsOfASpaceOrADay) {
    EXPECT_EQ(orderedItemIDs(id("c3Ax"), std::nullopt, *database),
              (std::vector<Identifier>{id("aTI"), id("aTM"), id("aTE")}));
    EXPECT_EQ(orderedItemIDs(id("c3Ax"), march1, *database), (std::vector<Identifier>{id("aTI"), id("aTE")}));
    EXPECT_EQ(itemIDs(Models::DaySpace(february28, id("c3Ax"), false), *database), std::vector<Identifier>{id("aTE")});

    Values dayItems(orderedItemIDsPublisher(
        iOSAppState::SpacePath(iOSAppState::SpacePath::DaySpaceCase{Models::DaySpace(march1, id("c3Ax"), false), {}}),
        database));
    settle();
    EXPECT_EQ(dayItems.all().back(), (std::vector<Identifier>{id("aTI"), id("aTE")}));
}

TEST_F(SpaceAndItemQueriesTests, FindsTheAccountSpaceThroughTheAccountsTimeline) {
    auto user = Database::testing::makeCurrentUser("YWNj", "ZGV2");
    auto account = user.account();
    ASSERT_TRUE(account);
    EXPECT_EQ(accountSpaceID(std::nullopt, *database), std::nullopt);
    EXPECT_EQ(accountSpaceID(account, *database), std::nullopt) << "no timeline";
    account->timelineID = id("dGw");
    EXPECT_EQ(accountSpaceID(account, *database), std::nullopt) << "the timeline row is missing";
    EXPECT_TRUE(accountSpaceItemIDs(march1, account, *database).empty());
    TimelineTable::insert(Models::Timeline{id("dGw"), id("c3Ax"), std::nullopt, 0, false, true, true}, *database);
    EXPECT_EQ(accountSpaceID(account, *database), id("c3Ax"));
    EXPECT_EQ(accountSpaceItemIDs(march1, account, *database).size(), 2u);
}

TEST_F(SpaceAndItemQueriesTests, ReadsAnItemWithWhatAttachmentsCanBeRead) {
    EXPECT_EQ(itemWithAttachments(id("bm9uZQ"), *database), std::nullopt);
    auto found = itemWithAttachments(id("aTE"), *database);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->item.id, id("aTE"));
    // A failed read of the links still gives the item's own attachments.
    database->execute("DROP TABLE links_to_attachments;");
    EXPECT_EQ(attachments(id("aTE"), *database), Models::Attachments(id("aTE"), {}));
}

}  // namespace
}  // namespace quoril::ApplicationStore
