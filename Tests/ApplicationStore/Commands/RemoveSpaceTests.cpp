#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/RemoveSpace.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Testing::call;

// A space of the signed-in account holding one item of its own and one that another space holds too.
class DeleteOrLeaveSpace : public Testing::PurgeFixture {
public:
    void SetUp() override {
        authentication.setCurrentUser(*user.account(), user.device());
        AddItemsToSpaceWorkflow::run({own.id, shared.id}, removed, Testing::day("2026-12-01"), *database);
        AddItemsToSpaceWorkflow::run({shared.id}, kept, Testing::day("2026-12-01"), *database);
        database->write("DELETE FROM outgoing_activities;");
    }

    struct Kind {
        const char* event;
        const char* key;
        decltype(&Command::deleteSpace) command;
    };
    static constexpr Kind kinds[] = {
        {"delete_timeline", "delete_space_error_description", &Command::deleteSpace},
        {"leave_timeline", "leave_space_error_description", &Command::leaveSpace},
    };

    void run(const Kind& kind, bool spotlightFails = false) {
        MainLoop::runUntilComplete(kind.command(removed, authentication, database, fileSystem, clients.httpClient(),
                                                clients.importClient(), clients.spotlight(spotlightFails),
                                                recorder.perform()));
    }

    Models::CurrentUser user = Testing::accountUser();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    Identifier removed = space(user, 0, "Trip").id;
    Identifier kept = space(user, 0, "Home").id;
    StoredItem own = storedItem();
    StoredItem shared = storedItem();
};

TEST_F(DeleteOrLeaveSpace, DeletingTakesTheSpaceOffAndPurgesWhatNoOtherSpaceHolds) {
    // A failing index removal stops nothing: the item's download is still cancelled.
    run(kinds[0], /*spotlightFails=*/true);
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"deselectSpace"});
    EXPECT_FALSE(Database::SpaceTable::getForID(removed, *database));
    const auto activities = queued();
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].event(), "delete_timeline");

    EXPECT_FALSE(isStored(own));
    EXPECT_FALSE(std::filesystem::exists(itemDirectory(own.id)));
    EXPECT_TRUE(isStored(shared));
    EXPECT_EQ(clients.calls(),
              (std::vector<std::string>{call("import", own.attachmentID), call("spotlight", own.attachmentID),
                                        call("download", own.downloadID)}));
}

TEST_F(DeleteOrLeaveSpace, LeavingGoesTheSameWayWithItsOwnEvent) {
    run(kinds[1]);
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"deselectSpace"});
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].event(), "leave_timeline");
    EXPECT_FALSE(isStored(own));
    EXPECT_TRUE(isStored(shared));
    EXPECT_EQ(clients.calls(),
              (std::vector<std::string>{call("import", own.attachmentID), call("spotlight", own.attachmentID),
                                        call("download", own.downloadID)}));
}

TEST_F(DeleteOrLeaveSpace, AFailingWorkflowShowsTheKindsErrorAfterTheDeselectionAndTouchesNoItem) {
    database->write("DELETE FROM timelines;");
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.event);
        Testing::ActionRecorder actions;
        MainLoop::runUntilComplete(kind.command(removed, authentication, database, fileSystem, clients.httpClient(),
                                                clients.importClient(), clients.spotlight(), actions.perform()));
        EXPECT_EQ(actions.names(),
                  (std::vector<std::string>{"deselectSpace", std::string("showError(") + kind.key + ")"}));
        EXPECT_TRUE(isStored(own));
        EXPECT_TRUE(queued().empty());
    }
    EXPECT_TRUE(clients.calls().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
