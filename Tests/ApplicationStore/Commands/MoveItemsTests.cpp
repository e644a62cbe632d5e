#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quoril::ApplicationStore {
namespace {

using Testing::day;

// Two spaces of one account; "one" stands on the first day of space A only, "two" on the first and second.
class MoveItems : public Testing::WorkflowFixture {
public:
    void SetUp() override {
        AddItemsToSpaceWorkflow::run({one, two}, a, first, *database);
        UpdateItemMembershipMetadataWorkflow::add(second, a, {two}, *database);
        database->write("DELETE FROM outgoing_activities;");
    }

    // Each space's items with their days, e.g. "A: one[2026-12-01] | B: two[2026-12-03]"; a space made for the
    // items comes last, as "new".
    std::string memberships(std::optional<Identifier> made = std::nullopt) {
        std::vector<std::pair<const char*, Identifier>> spaces{{"A", a}, {"B", b}};
        if (made) spaces.emplace_back("new", *made);
        std::string text;
        for (const auto& [name, spaceID] : spaces) {
            if (!text.empty()) text += " | ";
            text += std::string(name) + ":";
            const auto members = Database::SpaceTable::getItemIDsForID(spaceID, *database);
            for (const auto& [itemName, itemID] : {std::pair{"one", one}, std::pair{"two", two}}) {
                if (std::find(members.begin(), members.end(), itemID) == members.end()) continue;
                auto days = Database::SpaceTable::getDaysForID(spaceID, itemID, *database);
                std::sort(days.begin(), days.end(),
                          [](const auto& left, const auto& right) { return left.stringValue() < right.stringValue(); });
                text += std::string(" ") + itemName + "[";
                for (std::size_t index = 0; index < days.size(); ++index) {
                    text += (index ? "," : "") + days[index].stringValue();
                }
                text += "]";
            }
        }
        return text;
    }

    Models::CurrentUser user = Testing::accountUser();
    Identifier a = space(user, 0, "A").id;
    Identifier b = space(user, 0, "B").id;
    Identifier one = item().id;
    Identifier two = item().id;
    Models::DayDate first = day("2026-12-01");
    Models::DayDate second = day("2026-12-02");
    Models::DayDate third = day("2026-12-03");
};

TEST_F(MoveItems, TheTable) {
    const auto before = "A: one[2026-12-01] two[2026-12-01,2026-12-02] | B:";
    ASSERT_EQ(memberships(), before);
    struct Row {
        const char* name;
        Identifier origin;
        std::optional<Models::DayDate> originDay;
        Identifier destination;
        Models::DayDate destinationDay;
        std::string after;
        bool queues;
    };
    const Row rows[] = {
        {"a whole space into another", a, std::nullopt, b, third, "A: | B: one[2026-12-03] two[2026-12-03]", true},
        {"one day into another space", a, first, b, third, "A: two[2026-12-02] | B: one[2026-12-03] two[2026-12-03]",
         true},
        {"between two days of one space", a, first, a, third,
         "A: one[2026-12-03] two[2026-12-02,2026-12-03] | B:", true},
        // Moves to where the items are: nothing changes, nothing is queued.
        {"the same space without a day", a, std::nullopt, a, third, before, false},
        {"the same day of the same space", a, first, a, first, before, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the fixture's memberships.
        database->write("DELETE FROM items_in_days;");
        database->write("DELETE FROM item_memberships;");
        SetUp();
        ASSERT_EQ(memberships(), before);

        Testing::ActionRecorder recorder;
        MainLoop::runUntilComplete(Command::moveItemsToSpace({one, two}, row.origin, row.originDay, row.destination,
                                                             row.destinationDay, database, recorder.perform()));
        EXPECT_EQ(memberships(), row.after);
        EXPECT_EQ(!queued().empty(), row.queues);
        EXPECT_TRUE(recorder.names().empty());
    }
}

TEST_F(MoveItems, IntoASpaceMadeForThem) {
    const auto before = "A: one[2026-12-01] two[2026-12-01,2026-12-02] | B:";
    struct Row {
        const char* name;
        std::optional<Models::DayDate> fromDay;
        bool signedIn;
        std::string after;
        std::vector<std::string> actions;
    };
    const std::vector<std::string> madeAndSelected{"deselectItem", "deselectItem", "selectSpace"};
    const auto unchanged = std::string(before) + " | new:";
    const Row rows[] = {
        {"out of the whole space", std::nullopt, true, "A: | B: | new: one[2026-12-03] two[2026-12-03]",
         madeAndSelected},
        // "two" keeps its other day in A.
        {"off one day", first, true, "A: two[2026-12-02] | B: | new: one[2026-12-03] two[2026-12-03]", madeAndSelected},
        // No space is made without a user: the move fails on it and changes nothing.
        {"signed out",
         first,
         false,
         unchanged,
         {"deselectItem", "deselectItem", "selectSpace", "showError(move_items_to_space_error_description)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        database->write("DELETE FROM items_in_days;");
        database->write("DELETE FROM item_memberships;");
        SetUp();
        ASSERT_EQ(memberships(), before);

        auto authentication = Authentication::Authentication::temporary();
        if (row.signedIn) authentication.setCurrentUser(*user.account(), user.device());
        Testing::ActionRecorder recorder;
        MainLoop::runUntilComplete(Command::createSpaceAndMoveItems({one, two}, a, row.fromDay, "Errands",
                                                                    Models::Space::Theme::blue(), third, authentication,
                                                                    database, recorder.perform()));
        // Every item is deselected before the space exists (its selection follows the creation).
        ASSERT_EQ(recorder.names(), row.actions);
        const auto made = recorder.actions().at(2);
        const auto spaceID = std::get<iOSAppAction>(made).get<iOSAppAction::SelectSpace>().spaceID;
        EXPECT_EQ(memberships(spaceID), row.after);
        const auto space = Database::SpaceTable::getForID(spaceID, *database);
        EXPECT_EQ(space.has_value(), row.signedIn);
        if (space) {
            EXPECT_EQ(space->name, "Errands");
        }
    }
}

TEST_F(MoveItems, AFailingStepLeavesBothSpacesAsTheyWereAndShowsOneError) {
    const auto before = memberships();
    const auto missing = Identifier::random(16);
    Testing::ActionRecorder recorder;
    MainLoop::runUntilComplete(
        Command::moveItemsToSpace({one, two}, a, first, missing, third, database, recorder.perform()));
    EXPECT_EQ(memberships(), before);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(recorder.names(), std::vector<std::string>{"showError(move_items_to_space_error_description)"});
}

}  // namespace
}  // namespace quoril::ApplicationStore
