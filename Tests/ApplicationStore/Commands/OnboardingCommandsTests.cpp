#include "ApplicationStore/Commands/OnboardingCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/AppStore.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

// What the import client was asked to import: the asset's display name, its space and its day.
struct ImportCall {
    std::string name;
    Identifier spaceID;
    std::optional<Models::DayDate> day;
};

class Onboarding : public WorkflowFixture {
public:
    Onboarding() { restore(); }

    // Signed in, with the account key and the account space.
    void restore() {
        authentication.setCurrentUser(*signedIn.account(), signedIn.device());
        store.setAccountKeyForAccountID(Models::AccountKey(), accountID);
        Database::SpaceTable::updateIsAccountSpace(true, accountSpaceID, *database);
    }

    ImportClient::ImportClient importClient(std::optional<std::string> failing = std::nullopt) {
        auto client = ImportClient::ImportClient::noop();
        client.importLocalAsset = [calls = calls, mutex = mutex, failing](
                                      LocalAsset asset, Identifier spaceID,
                                      std::optional<Models::DayDate> day) -> Task<void> {
            {
                std::lock_guard lock(*mutex);
                calls->push_back({asset.name(), spaceID, day});
            }
            if (failing && asset.name() == *failing) throw std::runtime_error("import failed");
            co_return;
        };
        return client;
    }

    // Renders the key text into the container's tmp folder, as the store's renderer does.
    KeyCardRenderer keyCard() {
        return
            [fileSystem = fileSystem, rendered = rendered](Models::CurrentAccount, std::string text) -> Task<FileURL> {
                fileSystem.createTmpDirectory();
                auto url = fileSystem.urlForTemporaryFile("key-card.png");
                std::ofstream(url.path()) << text;
                *rendered = url.path();
                co_return url;
            };
    }

    // Files anywhere in the container that hold the text.
    std::vector<std::filesystem::path> filesHolding(const std::string& text) {
        std::vector<std::filesystem::path> found;
        if (!std::filesystem::exists(fileSystem.baseDir().path())) return found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fileSystem.baseDir().path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path());
            std::stringstream contents;
            contents << file.rdbuf();
            if (contents.str().find(text) != std::string::npos) found.push_back(entry.path());
        }
        return found;
    }

    Models::CurrentUser signedIn = accountUser();
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    FileSystem fileSystem{directory.path() / "container"};
    Identifier accountID = signedIn.account()->id;
    Identifier accountSpaceID = space(signedIn, 0, "Ada").id;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<ImportCall>> calls = std::make_shared<std::vector<ImportCall>>();
    std::shared_ptr<std::filesystem::path> rendered = std::make_shared<std::filesystem::path>();
};

// The key card holds the account key in clear: once imported, nothing of it stays in the container's
// tmp folder, whether its import succeeded or failed.
TEST_F(Onboarding, TheRenderedKeyCardIsGoneAfterItsImportWhateverItGave) {
    for (const std::optional<std::string>& failing :
         {std::optional<std::string>(), std::optional<std::string>("key-card")}) {
        SCOPED_TRACE(failing ? "failing import" : "import");
        calls->clear();
        RecordedActions recorded;
        finish(Command::addOnboardingAssets(authentication, importClient(failing), fileSystem, store, database,
                                            keyCard(), recorded.perform()));

        ASSERT_FALSE(rendered->empty());
        EXPECT_FALSE(std::filesystem::exists(*rendered));
        const auto key = store.accountKeyForAccountID(accountID);
        EXPECT_TRUE(filesHolding(Models::AccountKey::encodeV1Data(key->data())).empty());
        const auto names = recorded.names();
        EXPECT_EQ(names.back(), "didFinishAccountSetup");
        EXPECT_EQ(std::count(names.begin(), names.end(), "showError"), failing ? 1 : 0);
        // The card went to the account space with the link and the note, on today's day.
        std::size_t inAccountSpace = 0;
        for (const auto& call : *calls) inAccountSpace += call.spaceID == accountSpaceID && call.day.has_value();
        EXPECT_EQ(inAccountSpace, 3u);
    }
}

// The store's operation hands the command its own clients and the caller's renderer.
TEST_F(Onboarding, TheStoreOperationRunsTheCommandWithTheStoresClients) {
    auto mutex = std::make_shared<std::mutex>();
    auto reduced = std::make_shared<std::vector<std::string>>();
    AppStore::Providers providers;
    providers.initialState = [] { return UIState(iOSAppState(ApplicationClient::today())); };
    providers.reducer = [mutex, reduced] {
        return AppStore::Reducer([mutex, reduced](UIState&, const UIAction& action) {
            std::lock_guard lock(*mutex);
            if (const auto* window = std::get_if<iOSAppAction>(&action)) {
                reduced->emplace_back(iOSAppAction::name(window->kind()));
            }
        });
    };
    providers.database = [database = database] { return database; };
    providers.authentication = [signedIn = authentication] { return signedIn; };
    providers.importClient = [this] { return importClient(); };
    providers.environment = [files = fileSystem, secure = store] {
        LocalEnvironment::LocalEnvironment environment;
        environment.fileSystem = [files] { return files; };
        environment.secureStore = [secure] { return secure; };
        return environment;
    };
    const AppStore app(std::move(providers));
    app.addOnboardingAssets(keyCard());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The card is removed once imported, which may come after the store saw the setup finish.
    auto finished = [&] {
        std::lock_guard lock(*mutex);
        return std::find(reduced->begin(), reduced->end(), "didFinishAccountSetup") != reduced->end() &&
               !rendered->empty() && !std::filesystem::exists(*rendered);
    };
    while (!finished() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_TRUE(finished());
    std::lock_guard lock(*mutex);
    EXPECT_EQ(calls->size(), 13u);
}

TEST_F(Onboarding, TwoPinnedMoodboardsOfPicturesThenTheFirstDay) {
    RecordedActions recorded;
    finish(Command::addOnboardingAssets(authentication, importClient(), fileSystem, store, database, keyCard(),
                                        recorded.perform()));
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"didFinishAccountSetup"});
    std::vector<Models::Space> onboarding;
    for (const auto& made : Database::SpaceTable::getAll(*database)) {
        if (made.id != accountSpaceID) onboarding.push_back(made);
    }
    ASSERT_EQ(onboarding.size(), 2u);
    for (const auto& made : onboarding) {
        EXPECT_TRUE(made.isPinned);
        EXPECT_TRUE(made.isMoodboard);
        EXPECT_EQ(made.sortItemsBy, Models::ItemsSortingMode::name);
        EXPECT_TRUE(made.theme.v1Value().has_value());
    }
    // Each pinned pair goes to the front in turn: the second space first.
    const auto pinned = authentication.currentAccount()->metadata.pinnedSpaceIDs();
    ASSERT_GE(pinned.size(), 2u);
    // Six pictures, four pictures, then the link, the note and the card, in import-call order per group.
    ASSERT_EQ(calls->size(), 13u);
    for (std::size_t index = 0; index < 10; ++index) {
        EXPECT_EQ((*calls)[index].spaceID, index < 6 ? pinned[1] : pinned[0]) << index;
    }
    std::vector<std::string> firstSpace;
    for (std::size_t index = 0; index < 6; ++index) firstSpace.push_back((*calls)[index].name);
    std::sort(firstSpace.begin(), firstSpace.end());
    EXPECT_EQ(firstSpace.front(), "01 Space for everything");
    EXPECT_EQ(firstSpace.back(), "06 Privately share");
}

TEST_F(Onboarding, StopsAtTheFirstMissingPieceWithItsError) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::string error;
        std::size_t imports;
    };
    for (const Case& c : std::vector<Case>{
             {"no user", [&] { authentication.removeCurrentUser(); }, "AddOnboardingAssetsError 1 missingUser", 0},
             {"no account key", [&] { store.setAccountKeyForAccountID(std::nullopt, accountID); },
              "AddOnboardingAssetsError 3 missingAccountKey", 10},
             {"no account space", [&] { Database::SpaceTable::updateIsAccountSpace(false, accountSpaceID, *database); },
              "AddOnboardingAssetsError 2 missingTodaySpace", 10},
         }) {
        SCOPED_TRACE(c.name);
        calls->clear();
        rendered->clear();
        restore();
        c.setUp();
        RecordedActions recorded;
        finish(Command::addOnboardingAssets(authentication, importClient(), fileSystem, store, database, keyCard(),
                                            recorded.perform()));
        EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
        EXPECT_EQ(describe(recorded.shownError()), c.error);
        EXPECT_EQ(calls->size(), c.imports);
        EXPECT_TRUE(rendered->empty());  // the key card was never rendered
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
