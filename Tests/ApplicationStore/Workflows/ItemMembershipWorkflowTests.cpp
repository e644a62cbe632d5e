#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

#include "Platform/Async/MainLoop.hpp"

#include <array>
#include <functional>
#include <set>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

std::vector<Identifier> asSorted(std::vector<Identifier> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

class ItemMemberships : public WorkflowFixture {
public:
    const Models::DayDate day = Models::DayDate::fromString("2026-12-17");
    const Models::DayDate otherDay = Models::DayDate::fromString("2026-12-18");

    std::optional<Models::ItemMembership> membership(const Identifier& spaceID, const Identifier& itemID) {
        return Database::ItemMembershipTable::getForSpaceID(spaceID, itemID, *database);
    }

    // The reactions of an update_item_in_space_metadata payload, as the independent peer opens them with the
    // key pair; empty JSON when they do not open.
    JSON openedReactions(const JSON& payload, const Models::SpaceKeyPair& keyPair) {
        const auto sealed = text(member(payload, "metadata"), "encrypted_reactions");
        auto opened = openedByPeer(base64URLDecodedOrEmpty(sealed), keyPair.publicKey, keyPair.privateKey);
        if (!opened) return JSON();
        const auto bytes = base64URLDecodedOrEmpty(*opened);
        return JSON::decode(std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(ItemMemberships, AddingSealsEachNewItemKeyForTheNewestGeneration) {
    auto made = space(accountUser(), 2);
    const auto target = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    ASSERT_EQ(target.generation, 2);
    auto alreadyIn = item();
    AddItemsToSpaceWorkflow::run({alreadyIn.id}, made.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");

    auto first = item();
    auto second = item();
    AddItemsToSpaceWorkflow::run({first.id, alreadyIn.id, second.id}, made.id, day, *database);

    const auto timelineID = Database::TimelineTable::getIDForSpaceID(made.id, *database);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 2u);
    const std::vector<Models::Item> added{first, second};
    for (std::size_t index = 0; index < 2; ++index) {
        const auto& activity = activities[index];
        EXPECT_EQ(activity.event(), "add_item_to_space");
        EXPECT_EQ(activity.timelineID(), timelineID);
        const auto json = activity.json();
        EXPECT_EQ(member(json, "item_id"), JSON(added[index].id.base64URLEncodedString()));
        EXPECT_EQ(member(json, "space_id"), JSON(made.id.base64URLEncodedString()));
        EXPECT_EQ(member(json, "target_public_key_id"), JSON(target.id.base64URLEncodedString()));
        // Days travel plain, the reactions sealed for the space.
        const auto metadata = member(json, "metadata");
        EXPECT_EQ(member(metadata, "version"), JSON(std::int64_t(1)));
        EXPECT_EQ(member(metadata, "dates").encode(), R"(["2026-12-17"])");
        auto reactions = openedByPeer(base64URLDecodedOrEmpty(text(metadata, "encrypted_reactions")), target.publicKey,
                                      target.privateKey);
        ASSERT_TRUE(reactions);
        const auto opened = base64URLDecodedOrEmpty(*reactions);
        EXPECT_EQ(std::string(opened.begin(), opened.end()), "[]");
        EXPECT_EQ(openedByPeer(base64URLDecodedOrEmpty(text(json, "encrypted_item_key")), target.publicKey,
                               target.privateKey),
                  base64URLEncodedString(added[index].key));
        auto membership = Database::ItemMembershipTable::getForSpaceID(made.id, added[index].id, *database);
        ASSERT_TRUE(membership);
        EXPECT_EQ(membership->metadata.days(), std::vector{day});
        EXPECT_EQ(membership->uiVersion, 1);
    }

    // All already members, or nothing asked: no write, no error.
    AddItemsToSpaceWorkflow::run({first.id, second.id}, made.id, day, *database);
    AddItemsToSpaceWorkflow::run({}, Identifier::random(16), day, *database);
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(ItemMemberships, AMissingDependencyThrowsAndLeavesNoMembershipAndNoActivity) {
    struct Case {
        const char* label;
        std::function<Identifier(ItemMemberships&)> prepare;  // the space to add to
        bool unknownItem;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"no space", [](ItemMemberships&) { return Identifier::random(16); }, false, "missingSpace"},
        {"no key pair",
         [](ItemMemberships& self) {
             auto made = self.space(deviceUser());
             Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *self.database);
             return made.id;
         },
         false, "missingKeyPair"},
        {"no timeline",
         [](ItemMemberships& self) {
             auto made = self.space(deviceUser());
             self.database->write("DELETE FROM timelines WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(made.id)}});
             return made.id;
         },
         false, "missingTimeline"},
        {"one unknown item", [](ItemMemberships& self) { return self.space(deviceUser()).id; }, true, "missingItem"},
    };
    for (const auto& [label, prepare, unknownItem, expected] : cases) {
        SCOPED_TRACE(label);
        auto spaceID = prepare(*this);
        std::vector<Identifier> ids{item().id};
        if (unknownItem) ids.push_back(Identifier::random(16));
        try {
            AddItemsToSpaceWorkflow::run(ids, spaceID, day, *database);
            ADD_FAILURE() << "no error";
        } catch (const AddItemsToSpaceWorkflowError& error) {
            EXPECT_EQ(error.caseName(), expected);
        }
        EXPECT_EQ(count("item_memberships"), 0);
        EXPECT_EQ(count("outgoing_activities"), 0);
    }
}

TEST_F(ItemMemberships, RemovingQueuesOneActivityPerItemInOrderAndEndsTheMemberships) {
    auto made = space(deviceUser());
    auto first = item();
    auto second = item();
    AddItemsToSpaceWorkflow::run({first.id, second.id}, made.id, day, *database);
    database->write("DELETE FROM outgoing_activities;");

    RemoveItemsFromSpaceWorkflow::run({second.id, first.id}, made.id, *database);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0].event(), "remove_item_from_space");
    EXPECT_EQ(activities[0].json(), JSON::decode(R"({"id": ")" + second.id.base64URLEncodedString() +
                                                 R"(", "space_id": ")" + made.id.base64URLEncodedString() + "\"}"));
    EXPECT_EQ(member(activities[1].json(), "id"), JSON(first.id.base64URLEncodedString()));
    EXPECT_FALSE(Database::ItemMembershipTable::getForSpaceID(made.id, first.id, *database));
    EXPECT_FALSE(Database::ItemMembershipTable::getForSpaceID(made.id, second.id, *database));
    EXPECT_EQ(count("items"), 2);

    // Without a timeline: the space's identifier in the error, nothing queued.
    database->write("DELETE FROM outgoing_activities;");
    auto other = space(deviceUser());
    database->write("DELETE FROM timelines WHERE space_id=:space;", {{"space", SQLite::sqliteValue(other.id)}});
    try {
        RemoveItemsFromSpaceWorkflow::run({first.id}, other.id, *database);
        ADD_FAILURE() << "no error";
    } catch (const RemoveItemsFromSpaceWorkflowError& error) {
        EXPECT_EQ(error.caseName(), "missingTimeline");
        EXPECT_EQ(error.recordID(), other.id);
    }
    EXPECT_EQ(count("outgoing_activities"), 0);
}

TEST_F(ItemMemberships, DaysAreAddedAndRemovedOnlyWhereTheyChangeAndEachChangeIsAnnounced) {
    auto made = space(accountUser(), 1);
    const auto target = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    const auto timelineID = Database::TimelineTable::getIDForSpaceID(made.id, *database);
    auto first = item();
    auto second = item();
    AddItemsToSpaceWorkflow::run({first.id}, made.id, day, *database);
    AddItemsToSpaceWorkflow::run({second.id}, made.id, otherDay, *database);
    database->write("DELETE FROM outgoing_activities;");

    // The first is on the day already: only the second is put there and announced, with both its days.
    UpdateItemMembershipMetadataWorkflow::add(day, made.id, {first.id, second.id, second.id}, *database);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "update_item_in_space_metadata");
    EXPECT_EQ(activities[0].timelineID(), timelineID);
    auto json = activities[0].json();
    EXPECT_EQ(member(json, "item_id"), JSON(second.id.base64URLEncodedString()));
    EXPECT_EQ(member(json, "space_id"), JSON(made.id.base64URLEncodedString()));
    EXPECT_EQ(member(json, "target_public_key_id"), JSON(target.id.base64URLEncodedString()));
    EXPECT_EQ(member(json, "generation"), JSON(std::int64_t(0)));
    EXPECT_EQ(member(member(json, "metadata"), "dates").encode(), R"(["2026-12-18","2026-12-17"])");
    EXPECT_EQ(openedReactions(json, target), JSON::decode("[]"));
    auto onDay = Database::SpaceTable::getItemIDsForDay(day, made.id, *database);
    EXPECT_EQ(asSorted(onDay), asSorted({first.id, second.id}));

    // Nothing to change: nothing queued.
    database->write("DELETE FROM outgoing_activities;");
    UpdateItemMembershipMetadataWorkflow::add(day, made.id, {first.id, second.id}, *database);
    EXPECT_EQ(count("outgoing_activities"), 0);

    // Removing from the other day: only the second stands on it, so only it is taken off and announced; an
    // identifier from outside the space is simply not on the day.
    const auto removed =
        UpdateItemMembershipMetadataWorkflow::remove(otherDay, made.id, {first.id, second.id, Identifier::random(16)},
                                                     *database);
    EXPECT_EQ(removed, std::vector{second.id});
    activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(member(member(activities[0].json(), "metadata"), "dates").encode(), R"(["2026-12-17"])");
    EXPECT_EQ(membership(made.id, second.id)->metadata.days(), std::vector{day});
    EXPECT_EQ(UpdateItemMembershipMetadataWorkflow::remove(otherDay, made.id, {first.id}, *database),
              std::vector<Identifier>{});

    // A second update of the same item supersedes the queued first; another item's stays.
    UpdateItemMembershipMetadataWorkflow::add(otherDay, made.id, {second.id}, *database);
    UpdateItemMembershipMetadataWorkflow::add(otherDay, made.id, {first.id}, *database);
    activities = queued();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(member(activities[0].json(), "item_id"), JSON(second.id.base64URLEncodedString()));
    EXPECT_EQ(member(member(activities[0].json(), "metadata"), "dates").encode(), R"(["2026-12-17","2026-12-18"])");
    EXPECT_EQ(member(activities[1].json(), "item_id"), JSON(first.id.base64URLEncodedString()));

    // An item that is no member of the space: refused with it named, nothing written.
    database->write("DELETE FROM outgoing_activities;");
    auto outsider = item();
    try {
        UpdateItemMembershipMetadataWorkflow::add(Models::DayDate::fromString("2026-12-19"), made.id,
                                                  {first.id, outsider.id}, *database);
        ADD_FAILURE() << "no error";
    } catch (const UpdateItemMembershipMetadataWorkflow::Error& error) {
        EXPECT_EQ(error, UpdateItemMembershipMetadataWorkflow::Error(
                             UpdateItemMembershipMetadataWorkflow::Error::Case::missingItemMemberships, made.id,
                             {outsider.id}));
    }
    EXPECT_EQ(count("outgoing_activities"), 0);
    EXPECT_EQ(membership(made.id, first.id)->metadata.days(), (std::vector{day, otherDay}));
}

TEST_F(ItemMemberships, LeavingTheLastDayOfASpaceLeavesTheSpaceAfterTheDayChangeIsAnnounced) {
    auto made = space(deviceUser());
    auto onTwoDays = item();
    auto onOneDay = item();
    AddItemsToSpaceWorkflow::run({onTwoDays.id, onOneDay.id}, made.id, day, *database);
    UpdateItemMembershipMetadataWorkflow::add(otherDay, made.id, {onTwoDays.id}, *database);
    database->write("DELETE FROM outgoing_activities;");

    const auto orphaned = RemoveItemsFromDayWorkflow::run({onTwoDays.id, onOneDay.id}, day, made.id, *database);
    EXPECT_EQ(orphaned, std::vector{onOneDay.id});
    EXPECT_TRUE(membership(made.id, onTwoDays.id));
    EXPECT_EQ(membership(made.id, onTwoDays.id)->metadata.days(), std::vector{otherDay});
    EXPECT_FALSE(membership(made.id, onOneDay.id));

    auto activities = queued();
    ASSERT_EQ(activities.size(), 3u);
    const auto itemOf = [](const Models::OutgoingActivity& activity) {
        auto json = activity.json();
        return json.find("item_id") ? member(json, "item_id") : member(json, "id");
    };
    EXPECT_EQ(activities[0].event(), "update_item_in_space_metadata");
    EXPECT_EQ(itemOf(activities[0]), JSON(onTwoDays.id.base64URLEncodedString()));
    EXPECT_EQ(activities[1].event(), "update_item_in_space_metadata");
    EXPECT_EQ(itemOf(activities[1]), JSON(onOneDay.id.base64URLEncodedString()));
    EXPECT_EQ(activities[2].event(), "remove_item_from_space");
    EXPECT_EQ(itemOf(activities[2]), JSON(onOneDay.id.base64URLEncodedString()));
    EXPECT_LT(activities[1].createdAt(), activities[2].createdAt());

    // Nothing asked, or nothing on the day: nothing happens.
    EXPECT_EQ(RemoveItemsFromDayWorkflow::run({}, day, Identifier::random(16), *database), std::vector<Identifier>{});
    EXPECT_EQ(RemoveItemsFromDayWorkflow::run({onTwoDays.id}, day, made.id, *database), std::vector<Identifier>{});
    EXPECT_EQ(queued().size(), 3u);
}

TEST_F(ItemMemberships, BackfillGivesOnlyAMembershipWithoutDaysItsFirstDay) {
    auto made = space(deviceUser());
    auto without = item();
    auto with = item();
    Database::SpaceTable::addItemsWithIDs({without.id}, made.id, std::nullopt, *database);
    AddItemsToSpaceWorkflow::run({with.id}, made.id, otherDay, *database);
    database->write("DELETE FROM outgoing_activities;");

    BackfillDayForItemInSpaceWorkflow::run(*database, made.id, without.id, day);
    BackfillDayForItemInSpaceWorkflow::run(*database, made.id, with.id, day);
    EXPECT_EQ(membership(made.id, without.id)->metadata.days(), std::vector{day});
    EXPECT_EQ(membership(made.id, with.id)->metadata.days(), std::vector{otherDay});
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(member(activities[0].json(), "item_id"), JSON(without.id.base64URLEncodedString()));

    try {
        BackfillDayForItemInSpaceWorkflow::run(*database, made.id, item().id, day);
        ADD_FAILURE() << "no error";
    } catch (const BackfillDayForItemInSpaceError& error) {
        EXPECT_EQ(error.caseName(), "missingItemMembership");
    }
}

TEST_F(ItemMemberships, TogglingAReactionAddsOrTakesOutTheUserAndSealsTheListForTheSpace) {
    const auto account = accountUser();
    const auto anonymous = deviceUser();
    auto made = space(account, 2);
    const auto target = Database::SpaceKeyPairTable::getAllForSpaceID(made.id, *database).front();
    auto reacted = item();
    AddItemsToSpaceWorkflow::run({reacted.id}, made.id, day, *database);
    // Someone else's reaction, written as the screens write a whole list.
    const auto other = Identifier::random(16);
    const Date earlier(std::chrono::microseconds(1'600'000'000'000'000));
    UpdateItemMembershipMetadataWorkflow::update({Models::ItemReaction{"🎉", {other}, earlier}}, reacted.id, made.id, 3,
                                                 *database);
    EXPECT_EQ(membership(made.id, reacted.id)->uiVersion, 3);
    database->write("DELETE FROM outgoing_activities;");

    const auto toggle = [&](const std::string& emoji, const Models::CurrentUser& user, std::int64_t uiVersion) {
        MainLoop::runUntilComplete(
            ToggleItemReactionWorkflow::run(emoji, uiVersion, reacted.id, made.id, user, database));
        return membership(made.id, reacted.id)->metadata.encryptedReactions();
    };
    using IDs = std::set<Identifier>;

    // A new emoji: a reaction of the account (not the device), first reacted now.
    const auto before = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    auto reactions = toggle("👍", account, 4);
    ASSERT_EQ(reactions.size(), 2u);
    EXPECT_EQ(reactions[1].emoji, "👍");
    EXPECT_EQ(reactions[1].deviceOrAccountIDs, IDs{account.account()->id});
    EXPECT_GE(reactions[1].firstReactedAt, before);
    EXPECT_EQ(membership(made.id, reacted.id)->uiVersion, 4);
    // The queued list is the stored one, sealed for the newest generation.
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(member(activities[0].json(), "target_public_key_id"), JSON(target.id.base64URLEncodedString()));
    JSON::Array expected;
    for (const auto& reaction : reactions) expected.push_back(reaction.toJSON());
    EXPECT_EQ(openedReactions(activities[0].json(), target), JSON::array(expected));

    // An emoji someone else used: joined in its place, its first time kept; a device without account
    // reacts as the device.
    reactions = toggle("🎉", anonymous, 5);
    ASSERT_EQ(reactions.size(), 2u);
    EXPECT_EQ(reactions[0].deviceOrAccountIDs, (IDs{other, anonymous.device().id}));
    EXPECT_EQ(reactions[0].firstReactedAt, earlier);

    // Again by the same users: taken out; the reaction only the account held goes.
    reactions = toggle("🎉", anonymous, 6);
    EXPECT_EQ(reactions[0].deviceOrAccountIDs, IDs{other});
    reactions = toggle("👍", account, 7);
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(reactions[0].emoji, "🎉");

    // Each toggle superseded the queued one before it.
    activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(openedReactions(activities[0].json(), target), JSON::array({reactions[0].toJSON()}));
}

TEST_F(ItemMemberships, DayAndReactionChangesWithAMissingDependencyThrowAndWriteNothing) {
    enum Missing { space_, keyPairs, timeline, membership_ };
    using Run = std::function<void(ItemMemberships&, const Identifier& spaceID, const Identifier& itemID)>;
    struct Row {
        const char* label;
        Run run;
        // The case thrown for each missing record, in the order above; empty where the call goes through
        // without writing (nothing on the day, no membership to announce).
        std::array<const char*, 4> expected;
    };
    const std::vector<Row> rows{
        {"add day",
         [](auto& self, auto& spaceID, auto& itemID) {
             UpdateItemMembershipMetadataWorkflow::add(self.otherDay, spaceID, {itemID}, *self.database);
         },
         {"missingSpace", "missingKeyPair", "missingTimeline", "missingItemMemberships"}},
        {"remove day",
         [](auto& self, auto& spaceID, auto& itemID) {
             UpdateItemMembershipMetadataWorkflow::remove(self.day, spaceID, {itemID}, *self.database);
         },
         {"missingSpace", "missingKeyPair", "missingTimeline", ""}},
        {"reactions",
         [](auto& self, auto& spaceID, auto& itemID) {
             UpdateItemMembershipMetadataWorkflow::update({}, itemID, spaceID, 2, *self.database);
         },
         {"missingSpace", "missingKeyPair", "missingTimeline", ""}},
        {"remove from day",
         [](auto& self, auto& spaceID, auto& itemID) {
             RemoveItemsFromDayWorkflow::run({itemID}, self.day, spaceID, *self.database);
         },
         {"missingSpace", "missingKeyPair", "missingTimeline", ""}},
        {"toggle",
         [](auto& self, auto& spaceID, auto& itemID) {
             MainLoop::runUntilComplete(
                 ToggleItemReactionWorkflow::run("👍", 2, itemID, spaceID, deviceUser(), self.database));
         },
         // The toggle looks at the timeline first and never at the space row.
         {"missingTimeline", "missingKeyPair", "missingTimeline", "missingItemMembership"}},
    };
    const auto snapshot = [this] {
        auto rows = database->read(
            "SELECT (SELECT group_concat(hex(item_id) || metadata || ui_version, '|') FROM item_memberships) || '/' ||"
            " (SELECT group_concat(hex(item_id) || day, '|') FROM items_in_days) AS s;");
        const auto* text = rows.front().at("s").stringValue();
        return text ? *text : std::string();
    };
    for (const auto& [label, run, expected] : rows) {
        for (const auto missing : {space_, keyPairs, timeline, membership_}) {
            SCOPED_TRACE(std::string(label) + " / missing " + std::to_string(missing));
            database->write("DELETE FROM item_memberships;");
            auto made = space(deviceUser());
            auto itemInSpace = item();
            AddItemsToSpaceWorkflow::run({itemInSpace.id}, made.id, day, *database);
            database->write("DELETE FROM outgoing_activities;");
            auto spaceID = made.id;
            if (missing == space_) spaceID = Identifier::random(16);
            if (missing == keyPairs) Database::SpaceKeyPairTable::deleteAllForSpaceID(made.id, *database);
            if (missing == timeline)
                database->write("DELETE FROM timelines WHERE space_id=:space;",
                                {{"space", SQLite::sqliteValue(made.id)}});
            if (missing == membership_) Database::ItemMembershipTable::remove({itemInSpace.id}, made.id, *database);
            const auto before = snapshot();

            std::string thrown;
            try {
                run(*this, spaceID, itemInSpace.id);
            } catch (const UpdateItemMembershipMetadataWorkflow::Error& error) {
                thrown = error.caseName();
                EXPECT_EQ(error.spaceID(), spaceID);
                if (error.errorCase() == UpdateItemMembershipMetadataWorkflow::Error::Case::missingItemMemberships) {
                    EXPECT_EQ(error.itemIDs(), std::vector{itemInSpace.id});
                }
            } catch (const UpdateItemReactionWorkflowError& error) {
                thrown = error.caseName();
            }
            EXPECT_EQ(thrown, expected[missing]);
            EXPECT_EQ(count("outgoing_activities"), 0);
            EXPECT_EQ(snapshot(), before);
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
