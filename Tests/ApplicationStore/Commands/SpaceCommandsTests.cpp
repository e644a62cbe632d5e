#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/SpaceCommands.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

class SpaceCommands : public Testing::WorkflowFixture {
public:
    Models::Space stored() { return *Database::SpaceTable::getForID(spaceID, *database); }

    Identifier spaceID = space(Testing::accountUser()).id;
    Testing::ActionRecorder recorder;
};

TEST_F(SpaceCommands, LockingAnnouncesOnlyChangesAndUnlockingSharesTheLockError) {
    MainLoop::runUntilComplete(Command::lockSpace(spaceID, 2, database, recorder.perform()));
    MainLoop::runUntilComplete(Command::lockSpace(spaceID, 2, database, recorder.perform()));
    EXPECT_TRUE(stored().metadata.isLocked());
    EXPECT_EQ(queued().size(), 1u);

    MainLoop::runUntilComplete(Command::unlockSpace(spaceID, 3, database, recorder.perform()));
    EXPECT_FALSE(stored().metadata.isLocked());
    // The queue keeps the newest state of a space: the unlock replaces the lock's update.
    const auto updates = queued();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].json().encode().find("\"is_locked\":false"), std::string::npos) << updates[0].json().encode();
    EXPECT_TRUE(recorder.names().empty());

    database->write("DELETE FROM timelines;");
    MainLoop::runUntilComplete(Command::unlockSpace(spaceID, 4, database, recorder.perform()));
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"showError(lock_space_error_description)"});
}

TEST_F(SpaceCommands, GroupingOpensTodayAsNoAccountSpaceAndUngroupingTheSpace) {
    database->write("UPDATE spaces SET is_account_space=1 WHERE id=:id;", {{"id", SQLite::sqliteValue(spaceID)}});
    MainLoop::runUntilComplete(Command::updateSpace(true, spaceID, database, recorder.perform()));
    EXPECT_TRUE(stored().isGroupedByDay);
    MainLoop::runUntilComplete(Command::updateSpace(false, spaceID, database, recorder.perform()));
    EXPECT_FALSE(stored().isGroupedByDay);

    const auto actions = recorder.actions();
    ASSERT_EQ(actions.size(), 2u);
    const auto* selected = std::get<iOSAppAction>(actions[0]).as<iOSAppAction::SelectDaySpace>();
    ASSERT_TRUE(selected && selected->daySpace);
    EXPECT_EQ(*selected->daySpace, Models::DaySpace(ApplicationClient::today(), spaceID, false));
    const auto* whole = std::get<iOSAppAction>(actions[1]).as<iOSAppAction::SelectSpace>();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->spaceID, spaceID);
}

TEST_F(SpaceCommands, EmailRequestsNeedAnAddressAndAreNeverMerged) {
    MainLoop::runUntilComplete(Command::removeSpaceEmail(spaceID, database, recorder.perform()));
    MainLoop::runUntilComplete(Command::regenerateSpaceEmail(spaceID, database, recorder.perform()));
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"showError(remove_space_email_error_description)",
                                                          "showError(regenerate_space_email_error_description)"}));
    EXPECT_TRUE(queued().empty());

    database->write("UPDATE spaces SET email_address='trip@example.org' WHERE id=:id;",
                    {{"id", SQLite::sqliteValue(spaceID)}});
    Testing::ActionRecorder later;
    MainLoop::runUntilComplete(Command::regenerateSpaceEmail(spaceID, database, later.perform()));
    MainLoop::runUntilComplete(Command::regenerateSpaceEmail(spaceID, database, later.perform()));
    MainLoop::runUntilComplete(Command::removeSpaceEmail(spaceID, database, later.perform()));
    EXPECT_TRUE(later.names().empty());
    std::vector<std::string> events;
    for (const auto& activity : queued()) events.emplace_back(activity.event());
    EXPECT_EQ(events,
              (std::vector<std::string>{"regenerate_space_email", "regenerate_space_email", "remove_space_email"}));
}

}  // namespace
}  // namespace quoril::ApplicationStore
