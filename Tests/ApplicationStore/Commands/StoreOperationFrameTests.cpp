#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/CrashReporting.hpp"
#include "ApplicationStore/Reducers/Reducers.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <any>
#include <mutex>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Testing::ManualExecutor;

// The crash-report key the launch finds stored.
const std::string reportAddress = "https://reports.example/quoril";

// An application store whose commands run on executors the test drives, whose reducer records the case names
// it reduces, and whose clock the test sets.
class StoreOperationFrame : public Testing::WorkflowFixture {
public:
    AppStore makeStore(iOSAppState initial = iOSAppState(Testing::day("2026-12-17")),
                       const std::function<void(AppStore::Providers&)>& more = {}) {
        AppStore::Providers providers;
        if (more) more(providers);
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

TEST_F(StoreOperationFrame, ItemsOnScreenReachTheFocusClientOfTheCallOnThePool) {
    const auto focus = std::make_shared<FocusClient>(FocusClient::production());
    const auto store = makeStore(iOSAppState(Testing::day("2026-12-17")),
                                 [focus](AppStore::Providers& providers) { providers.focus = [focus] { return *focus; }; });
    const auto first = Identifier::random(16);
    const auto second = Identifier::random(16);
    store.didAppear({first, second});
    EXPECT_TRUE(focus->getVisibleItemIDs().empty());
    EXPECT_EQ(pool->runAll(), 1u);
    EXPECT_EQ(focus->getVisibleItemIDs(), (FocusClient::IDs{first, second}));

    store.didDisappear({first});
    store.didDisappear({first});
    pool->runAll();
    EXPECT_EQ(focus->getVisibleItemIDs(), FocusClient::IDs{second});
    EXPECT_EQ(main->runAll(), 0u);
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

// Runs the executor's work, and what other threads post to it meanwhile, until the condition holds; false when
// ten seconds pass without it.
bool runUntil(ManualExecutor& executor, const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (true) {
        executor.runAll();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
}

// A store that names no executor runs its commands on the process's task pool.
TEST_F(StoreOperationFrame, WithoutExecutorsTheProcessPoolRunsTheCommand) {
    const auto spaceID = space(Testing::accountUser()).id;
    AppStore::Providers providers;
    providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
    providers.reducer = [] { return AppStore::Reducer([](UIState&, const UIAction&) {}); };
    providers.database = [database = database] { return database; };
    AppStore(std::move(providers)).groupSpaceByDay(spaceID);
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!Database::SpaceTable::getForID(spaceID, *database)->isGroupedByDay &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(Database::SpaceTable::getForID(spaceID, *database)->isGroupedByDay);
    EXPECT_EQ(pool->runAll() + main->runAll(), 0u);
}

// The application delegate's operations: what each has done when it returns, where its task runs, and what
// the task does.
TEST_F(StoreOperationFrame, TheLifecycleTable) {
    // The clients' calls, in order, from any thread.
    struct Calls {
        std::mutex mutex;
        std::vector<std::string> made;
        void add(std::string call) {
            std::lock_guard lock(mutex);
            made.push_back(std::move(call));
        }
        std::vector<std::string> all() {
            std::lock_guard lock(mutex);
            return made;
        }
        void clear() {
            std::lock_guard lock(mutex);
            made.clear();
        }
    };
    auto calls = std::make_shared<Calls>();
    const auto clients = [calls](std::optional<Models::CurrentDevice> device) {
        return [calls, device](AppStore::Providers& providers) {
            providers.authentication = [device] {
                auto authentication = Authentication::Authentication::temporary();
                if (device) authentication.setCurrentDevice(*device);
                return authentication;
            };
            providers.application = [calls] {
                auto application = ApplicationClient::ApplicationClient::alwaysActive();
                application.postNotification = [calls](std::string name, const void*, std::any) {
                    calls->add("post " + name);
                };
                return application;
            };
            providers.httpClient = [calls] {
                auto client = HTTPClient::HTTPClient::noop();
                client.moveInProgressSmartDocumentUploadsToBackground = [calls]() -> Task<std::int64_t> {
                    calls->add("move uploads to the background");
                    co_return 0;
                };
                client.finishTasksAndInvalidate = [calls] { calls->add("invalidate"); };
                return client;
            };
            providers.runningState = [] {
                auto state = RunningState::noop();
                state.mac = [] {
                    MacAppState mac;
                    mac.brainstormHotKey = BrainstormHotKey{.keyCode = 49, .modifiers = 0, .isEnabled = true};
                    return std::optional<MacAppState>(mac);
                };
                return state;
            };
            providers.environment = [calls] {
                LocalEnvironment::LocalEnvironment environment;
                environment.settingsStore = [] { return LocalEnvironment::SettingsStore::fake(); };
                environment.bundleVersion = [] { return std::string("2.1"); };
                environment.secureStore = [calls] {
                    auto store = LocalEnvironment::SecureStore::inMemory();
                    store.crashReportKey = [calls] {
                        calls->add("read the crash-report key");
                        return std::optional<std::string>(reportAddress);
                    };
                    store.presentedWhatsNewVersions = [calls] {
                        calls->add("read the presented versions");
                        return std::vector<std::string>();
                    };
                    store.addPresentedWhatsNewVersion = [calls](const std::string& version) {
                        calls->add("presented " + version);
                    };
                    return store;
                };
                return environment;
            };
            providers.backgroundTasks = [calls] {
                auto tasks = BackgroundTaskClient::noop();
                tasks.registerForBackgroundTasks = [calls] { calls->add("register"); };
                tasks.scheduleTextExtractionTask = [calls]() -> Task<void> {
                    calls->add("schedule text extraction");
                    co_return;
                };
                tasks.scheduleSearchIndexTask = [calls]() -> Task<void> {
                    calls->add("schedule search indexing");
                    co_return;
                };
                return tasks;
            };
        };
    };
    // Work is waiting for both background kinds.
    const auto attachmentID = Identifier::random(16);
    database->execute("PRAGMA foreign_keys = OFF;");
    for (const char* kind : {"advanced_text_extraction", "search_indexing"}) {
        database->write(
            "INSERT INTO attachments_needing_processing (id, kind, created_at) VALUES (:id, :kind, "
            "'2026-12-17T10:00:00.000000Z');",
            {{"id", SQLite::sqliteValue(attachmentID)}, {"kind", SQLite::SQLiteValue::text(kind)}});
    }
    auto unregistered = Testing::deviceUser().device();
    unregistered.registrationState = Models::CurrentDevice::RegistrationState::unregistered();
    const std::string shortcut = "post Ostrel.UpdateGlobalNewBrainstormShortcut";
    // The launch starts crash reporting with the stored key, on the caller's thread.
    const std::string readKey = "read the crash-report key";

    enum class Runs { main, pool, nowhere };
    struct Row {
        const char* name;
        std::function<void(const AppStore&)> call;
        std::optional<Models::CurrentDevice> device;
        // Reduced actions and client calls when the operation has returned, and the launches it counted.
        std::vector<std::string> reducedOnReturn;
        std::vector<std::string> callsOnReturn;
        std::int64_t launchesCounted;
        Runs runs;
        std::vector<std::string> callsAtTheEnd;
    };
    using Operation = std::function<void(const AppStore&)>;
    const Operation launch = [](const AppStore& store) { store.applicationDidLaunch(); };
    const Operation resign = [](const AppStore& store) { store.applicationWillResignActive(); };
    const Operation terminate = [](const AppStore& store) { store.applicationWillTerminate(); };
    const Operation registerTasks = [](const AppStore& store) { store.registerBackgroundTasks(); };
    const Operation extractText = [](const AppStore& store) { store.scheduleBackgroundTextExtraction(); };
    const Operation index = [](const AppStore& store) { store.scheduleBackgroundSearchIndex(); };
    const Operation checkUpdates = [](const AppStore& store) { store.checkForAppUpdates(); };
    const Operation presented = [](const AppStore& store) {
        AppUpdate update;
        update.version = "2.1";
        store.setAppUpdatePresented(update);
    };
    const auto registered = Testing::deviceUser().device();
    const Row rows[] = {
        {"launch with a registered device", launch, registered, {"didLoadUser"}, {readKey}, 1, Runs::main,
         {readKey, shortcut}},
        {"launch with nobody signed in", launch, std::nullopt, {"promptUserToAuthenticate"}, {readKey}, 1,
         Runs::main, {readKey}},
        {"launch, device not registered", launch, unregistered, {"promptUserToAuthenticate"}, {readKey}, 1,
         Runs::main, {readKey}},
        {"resign active", resign, registered, {}, {}, 0, Runs::main, {"move uploads to the background"}},
        {"terminate", terminate, registered, {}, {"invalidate"}, 0, Runs::main, {"invalidate"}},
        {"register background tasks", registerTasks, registered, {}, {"register"}, 0, Runs::nowhere, {"register"}},
        {"schedule text extraction", extractText, registered, {}, {}, 0, Runs::pool, {"schedule text extraction"}},
        {"schedule search indexing", index, registered, {}, {}, 0, Runs::pool, {"schedule search indexing"}},
        {"check for app updates", checkUpdates, registered, {}, {}, 0, Runs::pool, {"read the presented versions"}},
        {"app update presented", presented, registered, {}, {}, 0, Runs::pool, {"presented 2.1"}},
    };
    // The launch's clean-up writes on the database's own thread and logs its end, at debug level.
    const bool debugLogging = Logger::isDebugLogging();
    Logger::setDebugLogging(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reduced->clear();
        calls->clear();
        const auto launches = Database::UsageData::getMetrics(*database).launchAppCount;
        LogCapture capture;
        const auto store = makeStore(iOSAppState(Testing::day("2026-12-17")), clients(row.device));

        row.call(store);
        EXPECT_EQ(*reduced, row.reducedOnReturn);
        EXPECT_EQ(calls->all(), row.callsOnReturn);
        EXPECT_EQ(Database::UsageData::getMetrics(*database).launchAppCount - launches, row.launchesCounted);
        if (row.launchesCounted > 0) {
            EXPECT_EQ(CrashReporting::shared()->startedKey(), std::optional<std::string>(reportAddress));
        }

        auto* runs = row.runs == Runs::main ? main.get() : row.runs == Runs::pool ? pool.get() : nullptr;
        // Nothing waits on the other executor (on either, for an operation without a task).
        for (auto* other : {main.get(), pool.get()}) {
            if (other != runs) {
                EXPECT_EQ(other->runAll(), 0u);
            }
        }
        if (runs) {
            EXPECT_GT(runs->runAll(), 0u);
            if (row.launchesCounted > 0) {
                EXPECT_TRUE(runUntil(*runs, [&] { return capture.contains("clean invalid tasks"); }));
            }
        }
        EXPECT_EQ(calls->all(), row.callsAtTheEnd);
        EXPECT_EQ(*reduced, row.reducedOnReturn);
        EXPECT_EQ(pool->runAll(), 0u);
    }
    Logger::setDebugLogging(debugLogging);
}

}  // namespace
}  // namespace quoril::ApplicationStore
