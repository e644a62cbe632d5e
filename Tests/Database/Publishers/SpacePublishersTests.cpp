#include "Database/DatabaseLimit.hpp"
#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Publishers/SpaceListPublishers.hpp"
#include "Database/Publishers/SpaceSharingPublishers.hpp"
#include "Database/Publishers/SpaceSortPublishers.hpp"
#include "Database/Publishers/PublisherTestSupport.hpp"
#include "Platform/Log/Logger.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {
namespace {

using namespace testing;
using Models::DayDate;

std::vector<Identifier> ids(std::initializer_list<std::string_view> texts) {
    std::vector<Identifier> result;
    for (auto text : texts) result.push_back(id(text));
    return result;
}

class SpacePublishersTests : public PublisherFixture {
protected:
    void addSpace(std::string_view spaceID, std::string name) { SpaceTable::insert(makeSpace(spaceID, name), *database); }

    void addItem(std::string_view spaceID, std::string_view itemID, std::int64_t localCreatedAt,
                 const std::vector<DayDate>& days = {}, std::optional<Date> createdAt = std::nullopt) {
        database->inTransaction([&](DatabaseProtocol& handle) {
            ItemTable::insertOrIgnore(makeItem(itemID), handle);
            ItemMembershipTable::insert(makeMembership(spaceID, itemID, localCreatedAt, days, createdAt), handle);
            for (const auto& day : days) {
                handle.write(insertItemInDaySQL, {{"space_id", SQLite::sqliteValue(id(spaceID))},
                                                  {"item_id", SQLite::sqliteValue(id(itemID))},
                                                  {"day", SQLite::sqliteValue(day.stringValue())}});
            }
        });
    }

    void addTimeline(std::string_view timelineID, std::string_view spaceID, const char* ownerID = "NULL") {
        database->execute(std::string("INSERT INTO timelines VALUES ('") + std::string(timelineID) + "', '" +
                          std::string(spaceID) + "', " + ownerID + ", 0, 0, 1, 0);");
    }

    void addAccount(std::string_view accountID, std::int64_t createdAt) {
        database->execute(std::string("INSERT INTO accounts VALUES ('") + std::string(accountID) +
                          "', 1, 'name', '{\"version\": 1}', zeroblob(32), zeroblob(32), '" +
                          SQLite::PreciseDateFormatter::string(date(createdAt)) + "');");
    }

    // A top-level (or child) attachment of the item, with a file of the kind when one is given.
    void addAttachment(std::string_view attachmentID, std::string_view itemID, const std::string& encryptedMetadata,
                       std::optional<std::string> kind = std::nullopt, const char* parentID = "NULL") {
        database->execute(std::string("INSERT INTO attachments (id, item_id, created_by_device_id, parent_id, "
                                      "generation, key, metadata, encrypted_metadata, upload_encoding_state, "
                                      "created_at, updated_at, needs_periodic_update) VALUES ('") +
                          std::string(attachmentID) + "', '" + std::string(itemID) + "', 'ZGV2', " + parentID +
                          ", 1, zeroblob(32), '{}', '" + encryptedMetadata +
                          "', 'finished', '2024-01-01T00:00:00.000000Z', '2024-01-01T00:00:00.000000Z', 0);");
        if (kind) {
            database->execute("INSERT INTO files (id, kind, size, state, header, max_chunk_size, chunk_count, "
                              "updated_at) VALUES ('" +
                              std::string(attachmentID) + "', '" + *kind +
                              "', 1, 'downloaded', zeroblob(24), 1, 1, '2024-01-01T00:00:00.000000Z');");
        }
    }
};

TEST_F(SpacePublishersTests, SpaceWithItemIDsWaitsForTheSpaceAndFollowsOnlyWhatItReads) {
    Recorder recorder(SpacesPublisher::spaceWithItemIDs(id("c3Ax"), std::nullopt, database));
    EXPECT_EQ(recorder.count(), 0u) << "silent while the space does not exist";

    addSpace("c3Ax", "One");
    settle();
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_TRUE(recorder.last().itemIDs.empty());
    EXPECT_EQ(recorder.last().owner, std::nullopt);

    addItem("c3Ax", "aXQx", 100);
    addItem("c3Ax", "aXQy", 300);
    addItem("c3Ax", "aXQz", 300);
    settle();
    EXPECT_EQ(recorder.last().itemIDs, ids({"aXQz", "aXQy", "aXQx"})) << "newest first, equal times by descending id";

    const auto before = recorder.count();
    addSpace("c3Ay", "Two");
    addItem("c3Ay", "aXQw", 50);
    ItemTable::upsert(makeItem("aXQx", 2), *database);
    settle();
    EXPECT_EQ(recorder.count(), before) << "changes elsewhere re-run the queries but send nothing new";

    addAccount("YWNj", 1);
    addTimeline("dGwx", "c3Ax", "'YWNj'");
    database->execute("INSERT INTO account_memberships VALUES ('dGwx', 'YWNj');");
    database->execute("INSERT INTO device_memberships VALUES ('dGwx', 'ZGV2');");
    settle();
    const auto shared = recorder.last();
    ASSERT_TRUE(shared.owner);
    EXPECT_EQ(shared.owner->id, id("YWNj"));
    EXPECT_EQ(shared.accountIDs, ids({"YWNj"}));
    EXPECT_EQ(shared.deviceIDs, ids({"ZGV2"}));

    // The space falls silent when deleted; its memberships go with it, so the rest may still be sent once more,
    // with the space as it was last read.
    SpaceTable::deleteWithID(id("c3Ax"), *database);
    settle();
    EXPECT_EQ(recorder.last().space.id, id("c3Ax"));
    EXPECT_EQ(recorder.failure(), nullptr);
}

TEST_F(SpacePublishersTests, SpaceWithItemsReadsAllOrTheFirstItemsAndRefusesANegativeCount) {
    addSpace("c3Ax", "One");
    const auto day = DayDate::fromString("2024-03-01");
    for (int index = 1; index <= 5; ++index) {
        addItem("c3Ax", "aXQ" + std::to_string(index), index * 100,
                index % 2 ? std::vector<DayDate>{day} : std::vector<DayDate>{});
    }
    Recorder all(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, std::nullopt, database));
    Recorder two(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, 2, database));
    Recorder none(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, 0, database));
    Recorder ofDay(SpacesPublisher::spaceWithItems(id("c3Ax"), day, std::nullopt, database));
    Recorder ofDayFirst(SpacesPublisher::spaceWithItems(id("c3Ax"), day, 1, database));
    Recorder negative(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, -1, database));
    settle();

    const auto newestFirst = ids({"aXQ1", "aXQ2", "aXQ3", "aXQ4", "aXQ5"});
    const std::vector<Identifier> expected(newestFirst.rbegin(), newestFirst.rend());
    ASSERT_EQ(all.count(), 1u);
    EXPECT_EQ(all.last().itemIDs, expected);
    ASSERT_EQ(all.last().items.size(), 5u);
    for (std::size_t index = 0; index < 5; ++index) EXPECT_EQ(all.last().items[index].id, expected[index]);

    ASSERT_EQ(two.count(), 1u);
    EXPECT_EQ(two.last().itemIDs, expected) << "every identifier";
    ASSERT_EQ(two.last().items.size(), 2u);
    EXPECT_EQ(two.last().items[0].id, id("aXQ5"));
    EXPECT_EQ(two.last().items[1].id, id("aXQ4"));

    ASSERT_EQ(none.count(), 1u);
    EXPECT_TRUE(none.last().items.empty());
    EXPECT_EQ(none.last().itemIDs.size(), 5u);

    EXPECT_EQ(ofDay.last().itemIDs, ids({"aXQ5", "aXQ3", "aXQ1"}));
    EXPECT_EQ(ofDay.last().day, day);
    ASSERT_EQ(ofDayFirst.last().items.size(), 1u);
    EXPECT_EQ(ofDayFirst.last().items[0].id, id("aXQ5"));
    EXPECT_EQ(ofDayFirst.last().itemIDs, ids({"aXQ5", "aXQ3", "aXQ1"}));

    EXPECT_EQ(negative.count(), 0u);
    auto refused = failureAs<SpacesPublisherError>(negative.failure());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), SpacesPublisherErrorCase::negativeCount);

    // An old item changes: the full list follows it, the first two stay as they were.
    ItemTable::upsert(makeItem("aXQ1", 7), *database);
    settle();
    ASSERT_EQ(all.count(), 2u);
    EXPECT_EQ(all.last().items.back().generation, 7);
    EXPECT_EQ(two.count(), 1u);
    // A new item reaches both.
    addItem("c3Ax", "aXQ6", 600);
    settle();
    EXPECT_EQ(two.count(), 2u);
    EXPECT_EQ(two.last().items[0].id, id("aXQ6"));
    EXPECT_EQ(two.last().itemIDs.size(), 6u);
    EXPECT_EQ(all.last().items.size(), 6u);
}

TEST_F(SpacePublishersTests, AnItemWhoseKeyNoLongerOpensIsLeftOutAndTheRestStay) {
    addSpace("c3Ax", "One");
    for (int index = 1; index <= 3; ++index) addItem("c3Ax", "aXQ" + std::to_string(index), index * 100);
    // The sealed key cut short, as damage on disk or a hostile copy would leave it.
    database->execute("UPDATE items SET key = substr(key, 1, 40) WHERE id = 'aXQ2';");
    LogCapture log;
    Recorder all(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, std::nullopt, database));
    Recorder first(SpacesPublisher::spaceWithItems(id("c3Ax"), std::nullopt, 3, database));
    settle();

    for (const auto* recorder : {&all, &first}) {
        ASSERT_EQ(recorder->count(), 1u);
        EXPECT_EQ(recorder->failure(), nullptr);
        ASSERT_EQ(recorder->last().items.size(), 2u);
        EXPECT_EQ(recorder->last().items[0].id, id("aXQ3"));
        EXPECT_EQ(recorder->last().items[1].id, id("aXQ1"));
    }
    EXPECT_EQ(first.last().itemIDs, ids({"aXQ3", "aXQ2", "aXQ1"})) << "the membership stays";
    EXPECT_TRUE(log.contains("item-skipped id=aXQ2"));
    EXPECT_EQ(ItemTable::getAll(*database).size(), 2u);
    EXPECT_EQ(ItemTable::getForIDs(ids({"aXQ1", "aXQ2", "aXQ3"}), std::nullopt, *database).size(), 2u);

    // The server's newer copy repairs it, and both publishers are still there to send it.
    ItemTable::upsert(makeItem("aXQ2", 2), *database);
    settle();
    EXPECT_EQ(all.last().items.size(), 3u);
    EXPECT_EQ(first.last().items.size(), 3u);
    EXPECT_EQ(ItemTable::getAll(*database).size(), 3u);
}

TEST_F(SpacePublishersTests, ANegativeLimitIsRefusedByEveryLimitedRead) {
    const auto day = DayDate::fromString("2024-03-01");
    const std::vector<std::pair<const char*, std::function<void()>>> reads{
        {"items for identifiers", [&] { ItemTable::getForIDs(ids({"aXQx"}), -1, *database); }},
        {"items of a space", [&] { ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAt(id("c3Ax"), -1, *database); }},
        {"items of a day",
         [&] { ItemMembershipTable::getItemIDsInSpaceAndDaySortedByCreatedAt(id("c3Ax"), day, -1, *database); }},
        {"recent spaces", [] { SpaceTable::getRecentsSQL(-1); }},
        {"notifications", [&] { NotificationsPublisher::all(-1, database); }},
    };
    for (const auto& [name, read] : reads) {
        try {
            read();
            ADD_FAILURE() << name << " read a negative limit";
        } catch (const DatabaseLimitError& error) {
            EXPECT_EQ(error.limit(), -1) << name;
        }
    }
    EXPECT_NO_THROW(ItemTable::getForIDs(ids({"aXQx"}), 0, *database));
}

TEST_F(SpacePublishersTests, IsSharedCountsOnlyOtherMembers) {
    const auto accountUser = makeCurrentUser("bWU", "ZDE");
    const auto deviceUser = makeCurrentUser(std::nullopt, "ZDE");
    struct Case {
        const char* name;
        std::vector<Identifier> accountIDs;
        std::vector<Identifier> deviceIDs;
        bool forAccountUser;
        bool forDeviceUser;
    };
    const Case cases[] = {
        {"nobody", {}, {}, false, false},
        {"only me", ids({"bWU"}), ids({"ZDE", "ZDE"}), false, true},
        {"my second device", ids({"bWU"}), ids({"ZDE", "ZDI"}), true, true},
        {"another account", ids({"bWU", "b3Ro"}), ids({"ZDE"}), true, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        SpaceWithItemIDs withIDs{makeSpace("c3Ax", "One"), std::nullopt, std::nullopt,
                                 item.accountIDs,          item.deviceIDs, {}};
        SpaceWithItems withItems(makeSpace("c3Ax", "One"), std::nullopt, item.accountIDs, item.deviceIDs, {}, {});
        EXPECT_EQ(withIDs.isShared(accountUser), item.forAccountUser);
        EXPECT_EQ(withItems.isShared(accountUser), item.forAccountUser);
        EXPECT_EQ(withIDs.isShared(deviceUser), item.forDeviceUser);
        EXPECT_EQ(withItems.isShared(deviceUser), item.forDeviceUser);
    }
}

TEST_F(SpacePublishersTests, ThemesDaysAndTheSpacesThatHoldAnItem) {
    Recorder missingTheme(SpacesPublisher::theme(id("c3Ax"), database));
    Recorder missingBackground(SpacesPublisher::themeAndBackground(id("c3Ax"), database));
    EXPECT_EQ(missingTheme.last(), Models::Space::Theme::default_());
    EXPECT_EQ(missingBackground.count(), 0u);

    addSpace("c3Ax", "B");
    addSpace("c3Ay", "A");
    database->execute("UPDATE spaces SET theme = 'no-such-theme', background = 'no-such-background' "
                      "WHERE id = 'c3Ax';");
    settle();
    EXPECT_EQ(missingTheme.last(), Models::Space::Theme::default_());
    ASSERT_GE(missingBackground.count(), 1u);
    EXPECT_EQ(missingBackground.last(), (SpaceThemeAndBackground{Models::Space::Theme::default_(), std::nullopt, 1}));

    const auto early = DayDate::fromString("2024-01-05");
    const auto late = DayDate::fromString("2024-03-01");
    addItem("c3Ax", "aXQx", 100);
    addItem("c3Ay", "aXQx", 200, {late, early});
    Recorder first(SpacesPublisher::firstContainingItem(id("aXQx"), database));
    Recorder firstAndDay(SpacesPublisher::firstAndDayContainingItem(id("aXQx"), database));
    Recorder containing(SpacesPublisher::containingItem(id("aXQx"), database));
    Recorder days(SpacesPublisher::nonEmptyDays(id("c3Ay"), database));
    Recorder nowhere(SpacesPublisher::firstAndDayContainingItem(id("bm9uZQ"), database));
    settle();
    ASSERT_TRUE(first.last());
    EXPECT_EQ(first.last()->name, "A");
    ASSERT_TRUE(firstAndDay.last());
    EXPECT_EQ(firstAndDay.last()->space.id, id("c3Ay"));
    EXPECT_EQ(firstAndDay.last()->day, late);
    EXPECT_EQ(containing.last(), ids({"c3Ay", "c3Ax"}));
    EXPECT_EQ(days.last(), (std::vector<DayDate>{early, late}));
    EXPECT_EQ(nowhere.last(), std::nullopt);

    // The item leaves A: the first space and its day follow.
    ItemMembershipTable::remove({id("aXQx")}, id("c3Ay"), *database);
    settle();
    EXPECT_EQ(first.last()->name, "B");
    EXPECT_EQ(firstAndDay.last()->space.id, id("c3Ax"));
    EXPECT_EQ(firstAndDay.last()->day, std::nullopt);

    // An unreadable stored day fails the days of the space but is skipped as a day of an item.
    addItem("c3Ax", "aXQy", 300, {early});
    database->execute("UPDATE items_in_days SET day = 'someday' WHERE item_id = 'aXQy';");
    Recorder brokenDays(SpacesPublisher::nonEmptyDays(id("c3Ax"), database));
    Recorder skippedDay(SpacesPublisher::firstAndDayContainingItem(id("aXQy"), database));
    settle();
    EXPECT_TRUE(failureAs<DayDate::InitializationError>(brokenDays.failure()));
    ASSERT_TRUE(skippedDay.last());
    EXPECT_EQ(skippedDay.last()->day, std::nullopt);
}

TEST_F(SpacePublishersTests, MembersAreStrictIdentifiersAndOwnersAreOptional) {
    addSpace("c3Ax", "One");
    Recorder owner(SpacesPublisher::owner(id("c3Ax"), database));
    Recorder accounts(SpacesPublisher::accountIDs(id("c3Ax"), database));
    Recorder devices(SpacesPublisher::deviceIDs(id("c3Ax"), database));
    EXPECT_EQ(owner.last(), std::nullopt);
    EXPECT_TRUE(accounts.last().empty());
    EXPECT_TRUE(devices.last().empty());

    addTimeline("dGwx", "c3Ax", "'not an id'");
    database->execute("INSERT INTO account_memberships VALUES ('dGwx', 'not an id');");
    settle();
    EXPECT_EQ(owner.last(), std::nullopt);
    EXPECT_TRUE(failureAs<Identifier::Error>(accounts.failure()));
    EXPECT_EQ(devices.failure(), nullptr);
}

TEST_F(SpacePublishersTests, SpaceListsOrderByLocalizedNameAndThePickerCombinesThreeQueries) {
    Recorder topLevel(SpacesPublisher::topLevel(database));
    Recorder topLevelIDs(SpacesPublisher::topLevelIDs(database));
    Recorder pinned(SpacesPublisher::pinnedSpaceIDs(database));
    Recorder account(SpacesPublisher::account(database));
    Recorder picker(SpacesPublisher::picker(database));
    EXPECT_TRUE(topLevel.last().empty());
    EXPECT_TRUE(topLevelIDs.last().empty());
    EXPECT_TRUE(pinned.last().empty());
    EXPECT_EQ(account.last(), std::nullopt);
    EXPECT_EQ(picker.last(), PickerSpaces::empty());

    addSpace("c3Ax", "Space 10");
    addSpace("c3Ay", "Space 2");
    addSpace("c3Az", "Zebra");
    addSpace("c3A0", "Account");
    addSpace("c3A1", "Day");
    SpaceTable::updateIsPinned(true, id("c3Az"), *database);
    SpaceTable::updateIsAccountSpace(true, id("c3A0"), *database);
    database->execute("UPDATE spaces SET day = '2024-01-05' WHERE id = 'c3A1';");
    addItem("c3Ax", "aXQx", 100);
    addItem("c3A1", "aXQy", 200);
    addItem("c3A0", "aXQz", 300);
    addItem("c3Az", "aXQw", 400);
    // A membership of an item that is gone (written past the foreign key) does not make a space recent.
    database->execute("PRAGMA foreign_keys = OFF; INSERT INTO item_memberships SELECT 'c3Ay', 'bWlzc2luZw', "
                      "generation, metadata, '2030-01-01T00:00:00.000000Z', created_at, compare_base, ui_version "
                      "FROM item_memberships LIMIT 1; PRAGMA foreign_keys = ON;");
    settle();
    EXPECT_EQ(topLevelIDs.last(), ids({"c3A0", "c3A1", "c3Ay", "c3Ax", "c3Az"})) << "2 before 10";
    EXPECT_EQ(topLevel.last().size(), 5u);
    EXPECT_EQ(pinned.last(), ids({"c3Az"}));
    ASSERT_TRUE(account.last());
    EXPECT_EQ(account.last()->id, id("c3A0"));

    const auto value = picker.last();
    ASSERT_TRUE(value.accountSpace);
    EXPECT_EQ(value.accountSpace->id, id("c3A0"));
    std::vector<Identifier> recent, regular;
    for (const auto& space : value.recent) recent.push_back(space.id);
    for (const auto& space : value.regular) regular.push_back(space.id);
    EXPECT_EQ(recent, ids({"c3Az", "c3A0", "c3A1"})) << "three, newest first; a missing item does not count";
    EXPECT_EQ(regular, ids({"c3Az", "c3Ay", "c3Ax"})) << "pinned first, no account or day space";

    // A change that leaves the account space as it was still re-sends the picker with it.
    const auto pickerCount = picker.count();
    const auto pinnedCount = pinned.count();
    SpaceTable::updateName("Space 3", 2, id("c3Ay"), *database);
    settle();
    EXPECT_GT(picker.count(), pickerCount);
    EXPECT_EQ(picker.last().accountSpace, value.accountSpace);
    EXPECT_EQ(pinned.count(), pinnedCount) << "unchanged pinned identifiers are not sent again";

    // A row that is no identifier: skipped by the pinned list, fatal for the strict list.
    addSpace("c3A2", "Bad");
    database->execute("UPDATE spaces SET id = 'not an id', is_pinned = 1 WHERE id = 'c3A2';");
    settle();
    EXPECT_EQ(pinned.last(), ids({"c3Az"}));
    EXPECT_EQ(pinned.failure(), nullptr);
    EXPECT_TRUE(failureAs<Identifier::Error>(topLevelIDs.failure()));
}

TEST_F(SpacePublishersTests, AccountsInAndNotInASpace) {
    addSpace("c3Ax", "One");
    addAccount("YWNj", 2);
    addAccount("YjJi", 1);
    addAccount("Y2Nj", 3);
    addTimeline("dGwx", "c3Ax");
    database->execute("INSERT INTO account_memberships VALUES ('dGwx', 'YWNj'), ('dGwx', 'YjJi');");
    Recorder in(SpacesPublisher::accountsIn(id("c3Ax"), database));
    Recorder notIn(SpacesPublisher::accountsNotIn(id("c3Ax"), database));
    ASSERT_EQ(in.last().size(), 2u);
    EXPECT_EQ(in.last()[0].id, id("YjJi")) << "by creation time";
    ASSERT_EQ(notIn.last().size(), 1u);
    EXPECT_EQ(notIn.last()[0].id, id("Y2Nj"));
}

TEST_F(SpacePublishersTests, SharingInfoNeedsATimelineAndTakesTheSmallestItem) {
    addSpace("c3Ax", "One");
    Recorder info(SpacesPublisher::spaceSharingInfo(id("c3Ax"), database));
    EXPECT_EQ(info.count(), 0u);
    EXPECT_EQ(getSpaceSharingInfoForID(id("c3Ax"), *database), std::nullopt);

    addTimeline("dGwx", "c3Ax", "'not an id'");
    settle();
    ASSERT_EQ(info.count(), 1u);
    EXPECT_EQ(info.last(), (SpaceSharingInfo{"One", Models::Space::Theme::purple(), std::nullopt, std::nullopt,
                                             std::nullopt}));

    for (auto itemID : {"BBBB", "aaaa", "CCCC"}) addItem("c3Ax", itemID, 100);
    database->execute("UPDATE timelines SET owner_id = 'b3du'; UPDATE spaces SET theme = 'unknown', "
                      "email_address = 'one@example.test';");
    settle();
    const SpaceSharingInfo expected{"One", Models::Space::Theme::default_(), id("b3du"), id("BBBB"),
                                    "one@example.test"};
    EXPECT_EQ(info.last(), expected);
    EXPECT_EQ(getSpaceSharingInfoForID(id("c3Ax"), *database), expected);

    database->execute("PRAGMA ignore_check_constraints = ON; UPDATE spaces SET name = NULL; "
                      "PRAGMA ignore_check_constraints = OFF;");
    settle();
    EXPECT_TRUE(SQLite::SQLiteError::mismatch.matches(info.failure()));
}

TEST_F(SpacePublishersTests, TimelineLinksAndUploadsByIdentifiers) {
    addSpace("c3Ax", "One");
    Recorder link(TimelineLinkPublisher::timelineLink(id("c3Ax"), database));
    EXPECT_EQ(link.last(), std::nullopt);
    addTimeline("dGwx", "c3Ax");
    auto metadata = Models::TimelineLinkMetadata::fromJSON(JSON::dictionary({{"version", 1}}));
    const Models::TimelineLink stored{id("bGluaw"),
                                      id("dGwx"),
                                      1,
                                      Data(32, 1),
                                      Models::KeyPair(Data(32, 2), Data(32, 3)),
                                      metadata,
                                      Models::TimelineLinkEncryptedMetadata::empty(),
                                      false,
                                      true,
                                      std::nullopt,
                                      std::nullopt,
                                      1};
    TimelineLinkTable::insert(stored, *database);
    settle();
    ASSERT_TRUE(link.last());
    EXPECT_EQ(*link.last(), stored);

    EXPECT_TRUE(TimelineLinkTable::fetchByIDs({}, *database).empty());
    EXPECT_EQ(TimelineLinkTable::fetchByIDs(ids({"bGluaw", "bm9uZQ", "bGluaw"}), *database).size(), 1u);
    EXPECT_TRUE(UploadTable::selectForIDs({}, *database).empty());
    EXPECT_TRUE(UploadTable::selectForIDs(ids({"bm9uZQ"}), *database).empty());
}

TEST_F(SpacePublishersTests, SortPropertiesJoinMembershipsWithTopLevelAttachments) {
    addSpace("c3Ax", "One");
    const auto monday = DayDate::fromString("2024-01-01");
    const auto tuesday = DayDate::fromString("2024-01-02");
    addItem("c3Ax", "aXQx", 300, {tuesday, monday}, date(5));
    addItem("c3Ax", "aXQy", 100, {monday});
    addItem("c3Ax", "aXQz", 200);
    addItem("c3Ax", "aXQw", 400);
    addAttachment("YTE", "aXQx", R"({"name":"Report","og":{"title":"Ignored"}})", "public.pdf");
    addAttachment("YTI", "aXQy", R"({"og":{"title":"Page"},"host":"example.test"})");
    addAttachment("YTM", "aXQz", R"({"host":"example.test"})", "public.url");
    addAttachment("YTQ", "aXQw", R"({"name":"Child only"})", "public.png", "'YTE'");

    Recorder all(SpacesPublisher::spaceWithItemSortProps(id("c3Ax"), std::nullopt, database));
    Recorder ofMonday(SpacesPublisher::spaceWithItemSortProps(id("c3Ax"), monday, database));
    Recorder missing(SpacesPublisher::spaceWithItemSortProps(id("bm9uZQ"), std::nullopt, database));
    settle();
    using Props = SpaceWithItemSortProps::ItemSortProps;
    const std::vector<Props> expected{
        {id("aXQy"), std::vector<DayDate>{monday}, std::nullopt, date(100), "Page", std::nullopt},
        {id("aXQz"), std::vector<DayDate>{}, std::nullopt, date(200), "example.test", "public.url"},
        {id("aXQx"), std::vector<DayDate>{tuesday, monday}, date(5), date(300), "Report", "public.pdf"},
    };
    ASSERT_EQ(all.count(), 1u);
    EXPECT_EQ(all.last().itemSortProps, expected) << "earliest local addition first; aXQw has no top-level attachment";
    EXPECT_EQ(ofMonday.last().day, monday);
    EXPECT_EQ(ofMonday.last().itemSortProps, (std::vector<Props>{expected[0], expected[2]}));
    EXPECT_EQ(missing.count(), 0u);

    // A new top-level attachment of the fourth item brings it in; an unrelated write changes nothing.
    addAttachment("YTU", "aXQw", R"({})");
    settle();
    ASSERT_EQ(all.last().itemSortProps.size(), 4u);
    EXPECT_EQ(all.last().itemSortProps.back().name, "");
    const auto count = all.count();
    database->execute("INSERT INTO sync_offsets VALUES ('YWNj', 'account', 1);");
    settle();
    EXPECT_EQ(all.count(), count);

    // A membership whose days do not read fails the stream with the day error.
    database->execute("UPDATE item_memberships SET metadata = json_set(metadata, '$.dates', json('[\"never\"]')) "
                      "WHERE item_id = 'aXQy';");
    settle();
    EXPECT_NE(all.failure(), nullptr);
}

}  // namespace
}  // namespace quoril::Database
