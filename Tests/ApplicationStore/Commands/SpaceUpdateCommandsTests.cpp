// The space commands on a real SQLite file: what each writes, what it queues, and how a failure is shown.
#include "ApplicationStore/Commands/SpaceUpdateCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/SignInSetUp.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

class SpaceUpdateCommands : public ::testing::Test {
protected:
    SpaceUpdateCommands() {
        Models::CurrentDevice device{Identifier::random(16),
                                     "Desk",
                                     Models::DeviceColor{Models::DeviceColor::V1::teal},
                                     std::nullopt,
                                     Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                     Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                     Models::CurrentDevice::RegistrationState::registered(),
                                     ""};
        auto account = MainLoop::runUntilComplete(Command::makeNewAccount("Ada", device, Identifier::random(16)));
        authentication.setCurrentUser(account, device);
        deviceID = device.id;
        CreateSpaceWorkflow::createLocally(spaceID, "Trips", Models::Space::Theme::default_(),
                                           Models::CurrentUser::account(account, device), *database);
        database->write("DELETE FROM outgoing_activities");
    }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            errors.push_back(std::get<iOSAppAction>(action).get<iOSAppAction::ShowError>().error);
        };
    }

    SQLite::Row space() {
        return database
            ->read("SELECT * FROM spaces WHERE id = :id",
                   {{"id", SQLite::SQLiteValue::text(spaceID.base64URLEncodedString())}})
            .front();
    }
    std::int64_t queued() {
        return *database->read("SELECT count(*) AS c FROM outgoing_activities").front().at("c").int64Value();
    }

    quoril::testing::TemporaryDirectory folder;
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder.path(), secureStore);
    Identifier spaceID = Identifier::random(16);
    Identifier deviceID = Identifier::random(16);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    std::mutex mutex;
    std::vector<std::exception_ptr> errors;
};

TEST_F(SpaceUpdateCommands, EachCommandWritesItsOwnColumnsAndOnlyTheRenameIsAnnounced) {
    auto theme = *space().at("theme").stringValue();
    MainLoop::runUntilComplete(completion(Command::updateSpaceName("  Trips 2026 ", 5, spaceID, database, perform())));
    EXPECT_EQ(*space().at("name").stringValue(), "  Trips 2026 ");
    EXPECT_EQ(queued(), 1);

    MainLoop::runUntilComplete(
        completion(Command::updateSpaceBackground(std::nullopt, std::nullopt, 9, spaceID, database, perform())));
    EXPECT_EQ(*space().at("theme").stringValue(), theme);
    EXPECT_TRUE(space().at("background").isNull());
    EXPECT_EQ(space().at("ui_version").int64Value(), 9);

    MainLoop::runUntilComplete(completion(Command::convertSpaceLayoutToMoodboard(spaceID, database, perform())));
    EXPECT_EQ(space().at("is_moodboard").int64Value(), 1);
    MainLoop::runUntilComplete(completion(Command::resetSpaceLayoutToRegular(spaceID, database, perform())));
    EXPECT_EQ(space().at("is_moodboard").int64Value(), 0);
    EXPECT_EQ(space().at("ui_version").int64Value(), 9);
    EXPECT_EQ(queued(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SpaceUpdateCommands, AFailedRenameIsShownWithTheOperationsDescription) {
    MainLoop::runUntilComplete(
        completion(Command::updateSpaceName("Elsewhere", 2, Identifier::random(16), database, perform())));
    ASSERT_EQ(errors.size(), 1u);
    try {
        std::rethrow_exception(errors.front());
    } catch (const CommandError& error) {
        EXPECT_EQ(error.errorDescription(), "The space could not be renamed.");
        EXPECT_TRUE(error.underlyingError());
    }
    EXPECT_EQ(queued(), 0);
}

TEST_F(SpaceUpdateCommands, MacSharingKeepsTheAllowedToolsAcrossOffAndOn) {
    auto lmStudio = HTTPClient::LMStudioClient::noop();
    lmStudio.models = [] { return std::vector{Models::LMStudioModel("studio-key")}; };
    ExposeThisMacWorkflow::Environment environment{.fileSystem = FileSystem(folder.path() / "container"),
                                                   .lmStudio = lmStudio,
                                                   .ollama = HTTPClient::OllamaClient::noop(),
                                                   .now = [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    auto share = [&](bool isShared) {
        MainLoop::runUntilComplete(completion(Command::updateSpaceMacSharing(
            spaceID, isShared, authentication, database, RunningState::noop(), environment, perform())));
    };
    auto macs = [&] { return Database::SpaceTable::getForID(spaceID, *database)->encryptedMetadata.exposedMacs(); };
    share(false);
    EXPECT_TRUE(macs().empty());
    EXPECT_EQ(queued(), 1);
    share(true);
    ASSERT_EQ(macs().count(deviceID), 1u);
    // Tools chosen in between stay when sharing is switched on again.
    auto space = *Database::SpaceTable::getForID(spaceID, *database);
    auto chosen = macs();
    chosen.at(deviceID).allowedTools = std::vector<std::string>{"calendar_read"};
    auto metadata = space.encryptedMetadata;
    metadata.setExposedMacs(chosen);
    Database::SpaceTable::updateEncryptedMetadata(metadata, space.uiVersion, spaceID, *database);
    share(true);
    EXPECT_EQ(macs().at(deviceID).allowedTools, std::vector<std::string>{"calendar_read"});
    EXPECT_TRUE(errors.empty());
}

// Calendar tools share one grant; "clock" stands alone; anything else is unknown to this client.
AI::ToolClient calendarTools() {
    AI::ToolClient tools;
    tools.tool = [](const std::string& name) -> std::optional<AI::Tool> {
        if (name == "calendar_read" || name == "calendar_write") return AI::Tool{name, AI::ToolGroup::calendar};
        if (name == "clock") return AI::Tool{name, std::nullopt};
        return std::nullopt;
    };
    tools.toolNames = [](AI::ToolGroup group) {
        if (group == AI::ToolGroup::calendar) return std::set<std::string>{"calendar_read", "calendar_write"};
        return std::set<std::string>{};
    };
    return tools;
}

TEST_F(SpaceUpdateCommands, ToolAccessGrantsWholeGroupsAndStoresTheNamesSorted) {
    auto lmStudio = HTTPClient::LMStudioClient::noop();
    lmStudio.models = [] { return std::vector{Models::LMStudioModel("studio-key")}; };
    ExposeThisMacWorkflow::Environment environment{.fileSystem = FileSystem(folder.path() / "container"),
                                                   .lmStudio = lmStudio,
                                                   .ollama = HTTPClient::OllamaClient::noop(),
                                                   .now = [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    auto grant = [&](const std::string& name, bool isAllowed, const AI::ToolClient& tools) {
        MainLoop::runUntilComplete(completion(Command::updateSpaceMacToolAccess(
            spaceID, name, isAllowed, authentication, database, RunningState::noop(), environment, tools, perform())));
    };
    auto allowed = [&] {
        auto macs = Database::SpaceTable::getForID(spaceID, *database)->encryptedMetadata.exposedMacs();
        return macs.at(deviceID).allowedTools.value_or(std::vector<std::string>{"<none>"});
    };
    using Names = std::vector<std::string>;
    // Without an entry for this Mac one is made, holding only what was granted.
    grant("zeta_unknown", true, calendarTools());
    EXPECT_EQ(allowed(), Names{"zeta_unknown"});
    EXPECT_EQ(queued(), 1);
    struct Step {
        std::string name;
        bool isAllowed;
        Names expected;
    };
    const std::vector<Step> steps{
        {"calendar_write", true, {"calendar_read", "calendar_write", "zeta_unknown"}},
        {"clock", true, {"calendar_read", "calendar_write", "clock", "zeta_unknown"}},
        {"alpha_unknown", true, {"alpha_unknown", "calendar_read", "calendar_write", "clock", "zeta_unknown"}},
        {"calendar_read", false, {"alpha_unknown", "clock", "zeta_unknown"}},
        {"clock", false, {"alpha_unknown", "zeta_unknown"}},
        // Withdrawing what was never granted changes nothing but is still announced.
        {"calendar_read", false, {"alpha_unknown", "zeta_unknown"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name + (step.isAllowed ? " on" : " off"));
        grant(step.name, step.isAllowed, calendarTools());
        EXPECT_EQ(allowed(), step.expected);
    }
    // A client that knows no tool grants the name alone.
    grant("calendar_read", true, AI::ToolClient::noop());
    EXPECT_EQ(allowed(), (Names{"alpha_unknown", "calendar_read", "zeta_unknown"}));
    // Every change is announced; the queue keeps only the space's newest update.
    EXPECT_EQ(queued(), 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SpaceUpdateCommands, ToolAccessWithoutUserSpaceOrModelsChangesNothing) {
    ExposeThisMacWorkflow::Environment environment{.fileSystem = FileSystem(folder.path() / "container"),
                                                   .lmStudio = HTTPClient::LMStudioClient::noop(),
                                                   .ollama = HTTPClient::OllamaClient::noop(),
                                                   .now = [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    auto grant = [&](Identifier space, Authentication::Authentication signedIn, RunningState runningState) {
        MainLoop::runUntilComplete(completion(Command::updateSpaceMacToolAccess(
            space, "clock", true, signedIn, database, runningState, environment, calendarTools(), perform())));
    };
    grant(spaceID, Authentication::Authentication::temporary(), RunningState::noop());
    grant(Identifier::random(16), authentication, RunningState::noop());
    // Every model withheld from sharing: this Mac has no entry to grant on.
    auto sharingNothing = RunningState::noop();
    sharingNothing.mac = [] {
        auto state = RunningState::defaultMacAppState();
        state.aiSharingModelIDs = std::vector<std::string>{};
        return std::optional(state);
    };
    grant(spaceID, authentication, sharingNothing);
    EXPECT_TRUE(Database::SpaceTable::getForID(spaceID, *database)->encryptedMetadata.exposedMacs().empty());
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
