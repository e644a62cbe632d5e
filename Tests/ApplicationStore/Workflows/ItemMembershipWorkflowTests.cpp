#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class ItemMemberships : public WorkflowFixture {
public:
    const Models::DayDate day = Models::DayDate::fromString("2026-12-17");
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

}  // namespace
}  // namespace quoril::ApplicationStore
