#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Reducers/Reducers.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Testing::ManualExecutor;

// An application store whose commands run on executors the test drives, whose reducer records the case names
// it reduces, and whose clock the test sets.
class StoreOperationFrame : public Testing::WorkflowFixture {
public:
    AppStore makeStore(iOSAppState initial = iOSAppState(Testing::day("2026-12-17"))) {
        AppStore::Providers providers;
        providers.initialState = [initial] { return UIState(initial); };
        providers.reducer = [reduced = reduced, actions = actions] {
            return AppStore::Reducer([reduced, actions](UIState&, const UIAction& action) {
                if (const auto* window = std::get_if<iOSAppAction>(&action)) {
                    reduced->push_back(std::string(iOSAppAction::name(window->kind())));
                    actions->push_back(*window);
                }
            });
        };
        providers.database = [database = database] { return database; };
        providers.linkExtractor = [reads = linkExtractorReads] {
            ++*reads;
            return LinkExtractor::production();
        };
        providers.executors = CommandExecutors{.pool = pool, .main = main};
        providers.now = [clock = clock] { return *clock; };
        return AppStore(std::move(providers));
    }

    std::optional<Date> viewedAt(const Identifier& spaceID) {
        return Database::SpaceTable::getForID(spaceID, *database)->localViewedAt;
    }

    std::shared_ptr<ManualExecutor> pool = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<std::vector<std::string>> reduced = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<iOSAppAction>> actions = std::make_shared<std::vector<iOSAppAction>>();
    std::shared_ptr<int> linkExtractorReads = std::make_shared<int>(0);
    std::shared_ptr<Date> clock = std::make_shared<Date>(std::chrono::microseconds(1'800'000'000'000'000));
};

TEST_F(StoreOperationFrame, AnOperationHasDoneNothingWhenItReturns) {
    const auto spaceID = space(Testing::accountUser()).id;
    const auto store = makeStore();
    store.groupSpaceByDay(spaceID);
    EXPECT_FALSE(Database::SpaceTable::getForID(spaceID, *database)->isGroupedByDay);
    EXPECT_TRUE(reduced->empty());

    EXPECT_GT(pool->runAll(), 0u);
    EXPECT_TRUE(Database::SpaceTable::getForID(spaceID, *database)->isGroupedByDay);
    EXPECT_EQ(*reduced, std::vector<std::string>{"selectDaySpace"});
    EXPECT_EQ(main->runAll(), 0u);
}

TEST_F(StoreOperationFrame, LinksOrANoteAreAskedForWithTheExtractorOfTheCall) {
    const auto store = makeStore();
    store.addLinksOrNote("see https://a.example");
    EXPECT_EQ(*linkExtractorReads, 1);
    EXPECT_TRUE(reduced->empty());

    pool->runAll();
    ASSERT_EQ(*reduced, std::vector<std::string>{"startImportingLocalAssets"});
    const auto& assets = actions->front().get<iOSAppAction::StartImportingLocalAssets>().assets;
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_NE(assets[0].as<LocalAsset::Note>(), nullptr);
    ASSERT_NE(assets[1].as<LocalAsset::URL>(), nullptr);
    EXPECT_EQ(assets[1].as<LocalAsset::URL>()->url.absoluteString(), "https://a.example");
    EXPECT_EQ(count("items"), 0);
}

TEST_F(StoreOperationFrame, TheViewedMomentIsTheCallsNotTheTasks) {
    const auto spaceID = space(Testing::accountUser()).id;
    database->write("UPDATE spaces SET local_viewed_at=NULL;");
    const auto called = *clock;
    makeStore().markSpaceAsViewed(spaceID);
    *clock += 1h;
    pool->runAll();
    EXPECT_EQ(viewedAt(spaceID), called);

    // A later view keeps the first.
    makeStore().markSpaceAsViewed(spaceID);
    pool->runAll();
    EXPECT_EQ(viewedAt(spaceID), called);
}

TEST_F(StoreOperationFrame, TheStoreOutlivesTheCallerThroughTheTask) {
    const auto spaceID = space(Testing::accountUser()).id;
    std::weak_ptr<UIStore> kept;
    {
        const auto store = makeStore();
        kept = store.store();
        store.ungroupSpaceByDay(spaceID);
    }
    EXPECT_FALSE(kept.expired());
    pool->runAll();
    EXPECT_EQ(*reduced, std::vector<std::string>{"selectSpace"});
    EXPECT_TRUE(kept.expired());
}

TEST_F(StoreOperationFrame, EachKindOfTaskStartsOnItsExecutorAfterTheCallReturns) {
    struct Case {
        CommandTaskKind kind;
        ManualExecutor* runs;
        ManualExecutor* idle;
    };
    for (const auto& row :
         {Case{CommandTaskKind::pool, pool.get(), main.get()}, Case{CommandTaskKind::main, main.get(), pool.get()},
          Case{CommandTaskKind::detached, pool.get(), main.get()}}) {
        bool ran = false;
        auto body = [](bool& ran) -> Task<void> {
            ran = true;
            co_return;
        };
        startCommand(CommandExecutors{.pool = pool, .main = main}, row.kind, body(ran));
        EXPECT_FALSE(ran);
        EXPECT_EQ(row.idle->runAll(), 0u);
        EXPECT_FALSE(ran);
        EXPECT_GT(row.runs->runAll(), 0u);
        EXPECT_TRUE(ran);
    }
}

TEST_F(StoreOperationFrame, FromTheDetailsPanelToTheItemFullScreenAtTheSamePlace) {
    using Path = iOSAppState::SpacePath;
    const auto shown = Identifier::random(16);
    const auto other = Identifier::random(16);
    const auto spaceID = Identifier::random(16);
    const Models::DaySpace accountDay(Testing::day("2026-12-01"), spaceID, true);
    struct Row {
        const char* name;
        bool detailsOpen;
        std::optional<Path> path;
        std::optional<Path> expected;
    };
    const Row rows[] = {
        {"a day of the account space showing search", true, Path(Path::DaySpaceCase{accountDay, Path::Search{}}),
         Path(Path::DaySpaceCase{accountDay, Path::Item{shown}})},
        {"a space showing another item", true, Path(Path::SpaceCase{spaceID, Path::Item{other}}),
         Path(Path::SpaceCase{spaceID, Path::Item{shown}})},
        {"no place", true, std::nullopt, std::nullopt},
        {"no details panel", false, Path(Path::SpaceCase{spaceID, std::nullopt}), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reduced->clear();
        actions->clear();
        iOSAppState initial(Testing::day("2026-12-17"));
        // The panel shows another item than the one asked for: it is not compared.
        if (row.detailsOpen) initial.modal = Shared<Modal>(Modal(Modal::ItemDetails{other}));
        initial.spacePath = row.path;
        makeStore(initial).navigateFromDetailsModalToItem(shown);
        if (!row.expected) {
            EXPECT_TRUE(reduced->empty());
            continue;
        }
        ASSERT_EQ(*reduced, (std::vector<std::string>{"dismissItemDetailsModal", "showItemFullScreen"}));
        const auto& full = actions->at(1).get<iOSAppAction::ShowItemFullScreen>();
        EXPECT_EQ(full.itemID, shown);
        EXPECT_TRUE(full.spacePath == *row.expected);
    }
    EXPECT_EQ(pool->runAll(), 0u);
}

}  // namespace
}  // namespace quoril::ApplicationStore
