#include "ApplicationStore/Queries/SharingQueries.hpp"

#include "ApplicationStore/Reducers/Reducers.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "CombineExtensions/TestScheduler.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteTestSupport.hpp"

#include "ApplicationStore/Queries/QueryTestSupport.hpp"

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

class SharingQueries : public WorkflowFixture {
public:
    AppStore app() {
        auto shared = database;
        auto authentication = Authentication::Authentication::temporary();
        return AppStore(AppStore::Providers{
            .authentication = [authentication] { return authentication; },
            .database = [shared] { return shared; },
            .environment =
                [] {
                    LocalEnvironment::LocalEnvironment environment;
                    environment.settingsStore = [] { return LocalEnvironment::SettingsStore::fake(); };
                    return environment;
                },
            .initialState = [] { return UIState(iOSAppState(Models::DayDate::fromString("2026-12-17"))); },
            .reducer = [] { return AppStore::Reducer(reduceAppState); },
        });
    }

    void settle() {
        for (int round = 0; round < 3; ++round) SQLite::testing::drain(database->sqlite()->publisherQueue());
    }
};

TEST_F(SharingQueries, ALinkAndItsAddressFollowTheSpacesTimeline) {
    auto store = app();
    auto made = space(accountUser());
    EXPECT_EQ(timelineLink(store, made.id), std::nullopt);
    Values links(timelineLinkPublisher(store, made.id));
    Values addresses(timelineLinkURLPublisher(store, made.id));
    settle();
    EXPECT_EQ(links.all(), std::vector<std::optional<Models::TimelineLink>>{std::nullopt});
    EXPECT_EQ(addresses.all(), std::vector<std::optional<URL>>{std::nullopt});

    auto link = CreateTimelineLinkWorkflow::run(made.id, *database);
    settle();
    ASSERT_TRUE(timelineLink(store, made.id));
    EXPECT_EQ(timelineLink(store, made.id)->id, link.id);
    ASSERT_EQ(addresses.all().size(), 2u);
    ASSERT_TRUE(addresses.all().back()) << "nobody signed in: the address has no share code";

    // The same link written again is not sent again.
    Database::TimelineLinkTable::upsert(link, *database);
    settle();
    EXPECT_EQ(links.all().size(), 2u);
    EXPECT_EQ(addresses.all().size(), 2u);
}

TEST_F(SharingQueries, AccountsDaysAndTheAccountSpace) {
    auto store = app();
    EXPECT_FALSE(isCurrentAccount(store, Identifier::random(16)));
    EXPECT_EQ(account(store, Identifier::random(16)), std::nullopt);
    EXPECT_TRUE(accounts(store, {}).empty());
    EXPECT_EQ(accountSpace(store), std::nullopt);
    EXPECT_TRUE(nonEmptyAccountDaySpaces(store).empty());

    auto made = space(accountUser());
    auto first = item();
    auto second = item();
    const auto march1 = Models::DayDate::fromString("2026-03-01");
    const auto march2 = Models::DayDate::fromString("2026-03-02");
    AddItemsToSpaceWorkflow::run({first.id}, made.id, march2, *database);
    AddItemsToSpaceWorkflow::run({second.id}, made.id, march1, *database);
    auto days = nonEmptyDaySpaces(store, made.id, true);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].id.day, march1);
    EXPECT_EQ(days[1].id.day, march2);
    EXPECT_TRUE(days[0].isAccountSpace);

    auto scheduler = CombineExtensions::TestScheduler::dispatchQueueTest();
    Values nonEmpty(nonEmptyDaysPublisher(store, made.id, scheduler));
    settle();
    scheduler->run();
    EXPECT_EQ(nonEmpty.all().back(), (std::set<Models::DayDate>{march1, march2}));

    database->execute("DROP TABLE items_in_days;");
    settle();
    scheduler->run();
    EXPECT_EQ(nonEmpty.all().back(), std::set<Models::DayDate>{});
    EXPECT_TRUE(nonEmpty.finished());
    EXPECT_TRUE(nonEmptyDaySpaces(store, made.id, false).empty());

    // A counter that cannot be written is dropped quietly.
    track(store, [](Database::DatabaseProtocol& handle) { handle.write("UPDATE no_such_table SET n = 1;", {}); });
}

}  // namespace
}  // namespace quoril::ApplicationStore
