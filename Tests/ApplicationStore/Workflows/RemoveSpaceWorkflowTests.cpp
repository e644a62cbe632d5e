#include "ApplicationStore/Workflows/RemoveSpaceWorkflows.hpp"

#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Sync.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <functional>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class RemoveSpace : public WorkflowFixture {
public:
    // The case name of the error the run throws, or "ok".
    template <typename Error>
    std::string outcome(Task<void> run) {
        try {
            MainLoop::runUntilComplete(std::move(run));
            return "ok";
        } catch (const Error& error) {
            return error.caseName();
        }
    }

    void setOwner(const Models::Space& space, std::optional<Identifier> owner) {
        database->write("UPDATE timelines SET owner_id=:owner WHERE space_id=:space;",
                        {{"owner", owner ? SQLite::sqliteValue(*owner) : SQLite::SQLiteValue::null()},
                         {"space", SQLite::sqliteValue(space.id)}});
    }

    // Everything the removal must take away, or leave in place, for the space.
    std::vector<std::int64_t> footprint(const Models::Space& space) {
        auto timelineID = Database::TimelineTable::getIDForSpaceID(space.id, *database);
        return {Database::SpaceTable::getForID(space.id, *database) ? 1 : 0,
                std::int64_t(Database::SpaceKeyPairTable::getAllForSpaceID(space.id, *database).size()),
                timelineID ? 1 : 0, count("timeline_links"), count("sync_offsets")};
    }

    Authentication::Authentication authentication = Authentication::Authentication::temporary();
};

TEST_F(RemoveSpace, DeleteAndLeaveFollowTheirPermissionRules) {
    const auto user = accountUser();
    const auto other = Identifier::random(16);
    struct Case {
        const char* label;
        std::function<void(RemoveSpace&, const Models::Space&)> prepare;
        bool signedIn;
        const char* deleted;
        const char* left;
    };
    const std::vector<Case> cases{
        {"own unowned space", [](auto&, auto&) {}, false, "ok", "ok"},
        {"owned by the signed-in account", [](auto&, auto&) {}, true, "ok", "ok"},
        {"owned, nobody signed in", [](auto&, auto&) {}, false, "unauthorized", "ok"},
        {"owned by another account", [&](RemoveSpace& self, auto& space) { self.setOwner(space, other); }, true,
         "unauthorized", "ok"},
        {"locked",
         [](RemoveSpace& self, auto& space) {
             self.database->write(
                 "UPDATE spaces SET metadata=json_set(metadata, '$.is_locked', json('true')) "
                 "WHERE id=:id;",
                 {{"id", SQLite::sqliteValue(space.id)}});
             ASSERT_TRUE(Database::SpaceTable::getIsLockedForID(space.id, *self.database));
         },
         true, "unauthorized", "ok"},
        {"the account space",
         [](RemoveSpace& self, auto& space) {
             Database::TimelineTable::updateIsAccountTimeline(
                 true, *Database::TimelineTable::getIDForSpaceID(space.id, *self.database), *self.database);
         },
         true, "unauthorized", "cannotLeaveAccountSpace"},
        {"no timeline",
         [](RemoveSpace& self, auto& space) {
             self.database->write("DELETE FROM timelines WHERE space_id=:space;",
                                  {{"space", SQLite::sqliteValue(space.id)}});
         },
         true, "unauthorized", "missingTimelineForSpace"},
    };
    for (const auto& testCase : cases) {
        for (const bool leaving : {false, true}) {
            SCOPED_TRACE(std::string(testCase.label) + (leaving ? " / leave" : " / delete"));
            const bool owned = std::string_view(testCase.label) != "own unowned space";
            auto made = space(owned ? user : deviceUser());
            testCase.prepare(*this, made);
            auto timelineID = Database::TimelineTable::getIDForSpaceID(made.id, *database);
            if (timelineID) Database::Sync::setOffsetForTimelineWithID(7, *timelineID, *database);
            auto authentication = Authentication::Authentication::temporary();
            if (testCase.signedIn) authentication.setCurrentUser(*user.account(), user.device());
            const auto before = footprint(made);

            const std::string expected = leaving ? testCase.left : testCase.deleted;
            const auto result =
                leaving
                    ? outcome<LeaveSpaceWorkflowError>(LeaveSpaceWorkflow::run(made.id, authentication, database))
                    : outcome<DeleteSpaceWorkflowError>(DeleteSpaceWorkflow::run(made.id, authentication, database));
            EXPECT_EQ(result, expected);
            auto activities = queued();
            if (expected == "ok") {
                EXPECT_EQ(footprint(made), (std::vector<std::int64_t>{0, 0, 0, 0, 0}));
                ASSERT_EQ(activities.size(), 1u);
                EXPECT_EQ(activities[0].event(), leaving ? "leave_timeline" : "delete_timeline");
                EXPECT_EQ(activities[0].timelineID(), timelineID);
                EXPECT_EQ(activities[0].json(), JSON::dictionary());
            } else {
                EXPECT_EQ(footprint(made), before);
                EXPECT_TRUE(activities.empty());
            }
            database->write("DELETE FROM outgoing_activities;");
            database->write("DELETE FROM sync_offsets;");
        }
    }
}

TEST_F(RemoveSpace, RemovalDropsTheQueuedCreationOfTheTimeline) {
    // Made and removed before anything was sent: the create_timeline row goes with it.
    auto id = Identifier::random(16);
    CreateSpaceWorkflow::createLocally(id, "Draft", Models::Space::Theme::blue(), deviceUser(), *database);
    ASSERT_EQ(queued().size(), 1u);
    auto timelineID = Database::TimelineTable::getIDForSpaceID(id, *database);
    // An item of the space stays, without its membership of the space.
    auto kept = item();
    database->write(
        "INSERT INTO item_memberships (space_id, item_id, generation, metadata, local_created_at, "
        "ui_version) VALUES (:space, :item, 0, '{\"version\":1}', 0, 1);",
        {{"space", SQLite::sqliteValue(id)}, {"item", SQLite::sqliteValue(kept.id)}});
    ASSERT_EQ(count("item_memberships"), 1);
    MainLoop::runUntilComplete(DeleteSpaceWorkflow::run(id, authentication, database));
    EXPECT_EQ(count("items"), 1);
    EXPECT_EQ(count("item_memberships"), 0);
    auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "delete_timeline");
    EXPECT_EQ(activities[0].timelineID(), timelineID);
}

}  // namespace
}  // namespace quoril::ApplicationStore
