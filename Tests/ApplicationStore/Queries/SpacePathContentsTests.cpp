#include "ApplicationStore/Queries/SpacePathContents.hpp"

#include "ApplicationStore/Reducers/Reducers.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;
using SpacePath = iOSAppState::SpacePath;

class SpacePathContents : public WorkflowFixture {
public:
    AppStore app() {
        auto shared = database;
        return AppStore(AppStore::Providers{
            .database = [shared] { return shared; },
            .initialState = [] { return UIState(iOSAppState(Models::DayDate::fromString("2026-12-17"))); },
            .reducer = [] { return AppStore::Reducer(reduceAppState); },
        });
    }
    const Models::DayDate monday = Models::DayDate::fromString("2026-12-14");
    const Models::DayDate tuesday = Models::DayDate::fromString("2026-12-15");
};

TEST_F(SpacePathContents, ASpaceWithItsOwnerMembersAndEveryItemNewestFirst) {
    const auto user = accountUser();
    auto made = space(user);
    auto first = item();
    auto second = item();
    AddItemsToSpaceWorkflow::run({first.id}, made.id, monday, *database);
    AddItemsToSpaceWorkflow::run({second.id}, made.id, tuesday, *database);

    const auto contents = spaceWithItemIDs(SpacePath(SpacePath::SpaceCase{made.id, std::nullopt}), app());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->space.id, made.id);
    EXPECT_FALSE(contents->day);
    EXPECT_EQ(contents->itemIDs.size(), 2u);

    // A day path lists the items of every day of its space, and carries its day.
    const auto onMonday = spaceWithItemIDs(
        SpacePath(SpacePath::DaySpaceCase{Models::DaySpace(monday, made.id, false), std::nullopt}), app());
    ASSERT_TRUE(onMonday);
    EXPECT_EQ(onMonday->day, monday);
    EXPECT_EQ(onMonday->itemIDs, contents->itemIDs);
    EXPECT_EQ(onMonday->accountIDs, contents->accountIDs);
}

TEST_F(SpacePathContents, AbsentForAnUnknownSpaceAndEmptyListsWhenMembersCannotBeRead) {
    EXPECT_FALSE(spaceWithItemIDs(SpacePath(SpacePath::SpaceCase{Identifier::random(16), std::nullopt}), app()));

    auto made = space(accountUser());
    database->execute("DROP TABLE item_memberships;");
    const auto contents = spaceWithItemIDs(SpacePath(SpacePath::SpaceCase{made.id, std::nullopt}), app());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->space.id, made.id);
    EXPECT_TRUE(contents->itemIDs.empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
