#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using Testing::ManualExecutor;

class ContentOperations : public Testing::PurgeFixture {
public:
    AppStore makeStore(Authentication::Authentication signedIn) {
        AppStore::Providers providers;
        providers.initialState = [] { return UIState(iOSAppState(Testing::day("2026-12-17"))); };
        providers.reducer = [] { return AppStore::Reducer([](UIState&, const UIAction&) {}); };
        providers.database = [database = database] { return database; };
        providers.authentication = [signedIn] { return signedIn; };
        providers.executors = CommandExecutors{.pool = pool, .main = main};
        return AppStore(std::move(providers));
    }

    std::shared_ptr<ManualExecutor> pool = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
};

// An application store whose reducer records the cases it reduces, whose import client makes the note's item
// as the real one does and records where it went, and whose file system is the fixture's.
class NoteAndReactionOperations : public Testing::PurgeFixture {
public:
    struct Import {
        Identifier spaceID;
        std::optional<Models::DayDate> day;
        friend bool operator==(const Import&, const Import&) = default;
    };

    AppStore makeStore(std::optional<iOSAppState::SpacePath> path, Authentication::Authentication signedIn) {
        AppStore::Providers providers;
        providers.initialState = [path] {
            iOSAppState initial(Testing::day("2026-12-17"));
            initial.spacePath = path;
            return UIState(initial);
        };
        providers.reducer = [recorded = recorded] {
            return AppStore::Reducer([recorded](UIState&, const UIAction& action) {
                if (const auto* window = std::get_if<iOSAppAction>(&action)) recorded->add(*window);
            });
        };
        providers.database = [database = database] { return database; };
        providers.authentication = [signedIn] { return signedIn; };
        providers.importClient = [this] {
            auto client = ImportClient::ImportClient::noop();
            client.importLocalAsset = [this](LocalAsset asset, Identifier spaceID,
                                             std::optional<Models::DayDate> day) -> Task<void> {
                const auto made = item();
                database->write("UPDATE items SET id = :new WHERE id = :old;",
                                {{"new", SQLite::sqliteValue(asset.itemID())}, {"old", SQLite::sqliteValue(made.id)}});
                recorded->add(Import{std::move(spaceID), std::move(day)});
                co_return;
            };
            return client;
        };
        providers.environment = [files = fileSystem] {
            LocalEnvironment::LocalEnvironment environment;
            environment.fileSystem = [files] { return files; };
            environment.settingsStore = [] { return LocalEnvironment::SettingsStore::fake(); };
            return environment;
        };
        providers.executors = CommandExecutors{.pool = pool, .main = main};
        return AppStore(std::move(providers));
    }

    // What reached the store and the import client, from any thread.
    struct Recorded {
        std::mutex mutex;
        std::vector<iOSAppAction> actions;
        std::vector<Import> imports;
        void add(iOSAppAction action) {
            std::lock_guard lock(mutex);
            actions.push_back(std::move(action));
        }
        void add(Import import) {
            std::lock_guard lock(mutex);
            imports.push_back(std::move(import));
        }
        std::vector<std::string> names() {
            std::lock_guard lock(mutex);
            std::vector<std::string> found;
            for (const auto& action : actions) found.emplace_back(iOSAppAction::name(action.kind()));
            return found;
        }
    };

    // Waits (really) up to ten seconds for the store to have reduced this many actions.
    bool waitForActions(std::size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (recorded->names().size() < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<ManualExecutor> pool = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
};

// Where each operation's command sends its work: the space (and day) of a note, the items and the file shared,
// the reaction stored; an operation that starts nothing leaves everything as it was.
TEST_F(NoteAndReactionOperations, EachOperationRunsItsCommandWithTheCallsArguments) {
    using Path = iOSAppState::SpacePath;
    const auto user = Testing::accountUser();
    Authentication::Authentication signedIn = Authentication::Authentication::temporary();
    signedIn.setCurrentUser(*user.account(), user.device());
    const auto signedOut = Authentication::Authentication::temporary();
    const auto spaceID = space(user).id;
    const auto accountSpaceID = space(user, 0, "Mine").id;
    Database::SpaceTable::updateIsAccountSpace(true, accountSpaceID, *database);
    const auto day = Testing::day("2026-12-01");
    const auto reacted = item().id;
    AddItemsToSpaceWorkflow::run({reacted}, spaceID, day, *database);
    const auto reactions = [&] {
        return Database::ItemMembershipTable::getForSpaceID(spaceID, reacted, *database)
            ->metadata.encryptedReactions()
            .size();
    };
    const auto shared = item().id;
    attachment(shared, Models::AttachmentEncryptedMetadata::note("Plan", "text"));
    const Path onADay(Path::DaySpaceCase{Models::DaySpace(day, spaceID, false), Path::Search{}});
    const Path onASpace(Path::SpaceCase{spaceID, std::nullopt});
    using Call = std::function<void(const AppStore&)>;
    struct Row {
        const char* name;
        std::optional<Path> path;
        bool isSignedIn;
        Call call;
        std::vector<std::string> actions;
        std::vector<Import> imports;
        std::size_t reactions;
    };
    const Row rows[] = {
        {"a note in a space", std::nullopt, true,
         [&](const AppStore& store) { store.createNewNote("Groceries\nmilk", spaceID, day); },
         {"didStartImportingLocalAssets", "showItemFullScreen"}, {{spaceID, day}}, 0},
        {"a note in the account space", std::nullopt, true,
         [&](const AppStore& store) { store.createNewNoteInAccountSpace("Later", std::nullopt); },
         {"didStartImportingLocalAssets", "showItemFullScreen"}, {{accountSpaceID, ApplicationClient::today()}}, 0},
        {"a note opened on a day", onADay, true,
         [&](const AppStore& store) { store.createAndOpenNote("Plan", "text", std::nullopt, Identifier::random(16)); },
         {"didStartImportingLocalAssets", "showItemFullScreen"}, {{spaceID, day}}, 0},
        {"a note opened in a space", onASpace, true,
         [&](const AppStore& store) { store.createAndOpenNote("Plan", "text", std::nullopt, Identifier::random(16)); },
         {"didStartImportingLocalAssets", "showItemFullScreen"}, {{spaceID, ApplicationClient::today()}}, 0},
        {"a note opened with nothing open", std::nullopt, true,
         [&](const AppStore& store) { store.createAndOpenNote("Plan", "text", std::nullopt, Identifier::random(16)); },
         {}, {}, 0},
        {"a reaction", std::nullopt, true,
         [&](const AppStore& store) { store.toggleItemReaction("👍", 2, reacted, spaceID); }, {}, {}, 1},
        {"the same reaction again", std::nullopt, true,
         [&](const AppStore& store) { store.toggleItemReaction("👍", 3, reacted, spaceID); }, {}, {}, 0},
        {"a reaction while signed out", std::nullopt, false,
         [&](const AppStore& store) { store.toggleItemReaction("👍", 4, reacted, spaceID); }, {}, {}, 0},
        {"items to share", std::nullopt, true,
         [&](const AppStore& store) { store.prepareItemsForSharing({shared}, spaceID, day); },
         {"didCreateItemsToShare"}, {}, 0},
        {"a file to share", std::nullopt, true,
         [&](const AppStore& store) { store.createAndShareFile("Plan.md", "# Plan"); }, {"shareFile"}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorded = std::make_shared<Recorded>();
        const auto store = makeStore(row.path, row.isSignedIn ? signedIn : signedOut);
        LogCapture captured;
        row.call(store);
        ASSERT_TRUE(waitForActions(row.actions.size()));
        // A reaction's command performs nothing: its write is what shows it ran.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reactions() != row.reactions && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        EXPECT_EQ(recorded->names(), row.actions);
        {
            std::lock_guard lock(recorded->mutex);
            EXPECT_EQ(recorded->imports, row.imports);
        }
        EXPECT_EQ(reactions(), row.reactions);
        if (row.actions == std::vector<std::string>{"didCreateItemsToShare"}) {
            std::lock_guard lock(recorded->mutex);
            const auto& items = recorded->actions.front().get<iOSAppAction::DidCreateItemsToShare>().items;
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items.front().id(), shared);
            EXPECT_EQ(items.front().day(), std::optional(day));
            EXPECT_TRUE(items.front().timelineLinkURL());
        }
        if (row.actions == std::vector<std::string>{"shareFile"}) {
            std::lock_guard lock(recorded->mutex);
            const URL shared = recorded->actions.front().get<iOSAppAction::ShareFile>().url;
            std::ifstream input(shared.path());
            std::stringstream content;
            content << input.rdbuf();
            EXPECT_EQ(content.str(), "# Plan");
            EXPECT_EQ(shared.lastPathComponent(), "Plan.md");
        }
    }
}

TEST_F(ContentOperations, DeletingAnAttachmentWhileSignedOutStartsNothing) {
    const auto owner = item();
    const auto stored = attachment(owner.id, Models::AttachmentEncryptedMetadata::note("Ideas", "text"));
    makeStore(Authentication::Authentication::temporary()).deleteAttachment(stored);
    EXPECT_EQ(pool->runAll(), 0u);
    EXPECT_EQ(main->runAll(), 0u);
    EXPECT_TRUE(Database::AttachmentTable::getForID(stored.id, *database));
}

}  // namespace
}  // namespace quoril::ApplicationStore
