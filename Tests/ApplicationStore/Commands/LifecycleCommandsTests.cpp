#include "ApplicationStore/Commands/LifecycleCommands.hpp"

#include "ApplicationStore/Commands/CommandTask.hpp"
#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/RowHelpers.hpp"
#include "Database/Tables/UsageData.hpp"

#include <any>
#include <map>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

// Runs the command's task on the process's main executor, as the store does, to its end.
void finishOnMain(Task<void> task) {
    finish(startCommand(CommandExecutors{}, CommandTaskKind::main, std::move(task)));
}

class Lifecycle : public WorkflowFixture {
public:
    struct Posted {
        std::string name;
        std::map<std::string, std::any> userInfo;
    };
    ApplicationClient::ApplicationClient application() {
        auto client = ApplicationClient::ApplicationClient::alwaysActive();
        client.postNotification = [posted = posted](std::string name, const void*, std::any userInfo) {
            posted->push_back({std::move(name), std::any_cast<std::map<std::string, std::any>>(userInfo)});
        };
        return client;
    }
    RunningState runningState(std::optional<BrainstormHotKey> hotKey) {
        auto state = RunningState::noop();
        state.mac = [hotKey] {
            MacAppState mac;
            mac.brainstormHotKey = hotKey;
            return std::optional<MacAppState>(mac);
        };
        return state;
    }
    std::int64_t launches() { return Database::UsageData::getMetrics(*database).launchAppCount; }

    std::shared_ptr<std::vector<Posted>> posted = std::make_shared<std::vector<Posted>>();
};

TEST_F(Lifecycle, LaunchLoadsARegisteredUserOnlyAndHandsItsShortcutToTheBridge) {
    const BrainstormHotKey disabled{.keyCode = 49, .modifiers = 0x100000, .isEnabled = false};
    auto awaiting = device();
    awaiting.registrationState = Models::CurrentDevice::RegistrationState::unregistered();
    struct Case {
        const char* name;
        std::optional<Models::CurrentDevice> device;
        std::string action;
        bool posts;
    };
    for (const Case& c : {Case{"registered", device(), "didLoadUser", true},
                          Case{"nobody", std::nullopt, "promptUserToAuthenticate", false},
                          Case{"not registered", awaiting, "promptUserToAuthenticate", false}}) {
        SCOPED_TRACE(c.name);
        posted->clear();
        auto authentication = Authentication::Authentication::temporary();
        if (c.device) authentication.setCurrentDevice(*c.device);
        const auto before = launches();
        RecordedActions recorded;
        auto launch = Command::applicationDidLaunch(application(), authentication, database,
                                                    HTTPClient::HTTPClient::noop(), runningState(disabled),
                                                    LocalEnvironment::SettingsStore::fake(), recorded.perform());
        // Decided and counted before the command returns.
        EXPECT_EQ(recorded.names(), std::vector<std::string>{c.action});
        EXPECT_EQ(launches() - before, 1);
        finishOnMain(std::move(launch));
        ASSERT_EQ(posted->size(), c.posts ? 1u : 0u);
        if (!c.posts) continue;
        EXPECT_EQ(posted->front().name, "Ostrel.UpdateGlobalNewBrainstormShortcut");
        auto& info = posted->front().userInfo;
        EXPECT_EQ(std::any_cast<std::uint32_t>(info.at("keyCode")), 49u);
        EXPECT_EQ(std::any_cast<std::uint32_t>(info.at("modifiers")), 0x100000u);
        EXPECT_FALSE(std::any_cast<bool>(info.at("isEnabled")));
    }
}

TEST_F(Lifecycle, LaunchMarksInterruptedEncodingsFailedAndLeavesTheOthers) {
    database->execute("PRAGMA foreign_keys = OFF;");
    for (const char* state : {"started", "started", "finished"}) {
        database->write(
            "INSERT INTO attachments (id, item_id, created_by_device_id, generation, key, metadata, "
            "encrypted_metadata, "
            "upload_encoding_state, created_at, updated_at, needs_periodic_update) VALUES (:id, :item, 'd', 1, x'00', "
            "'{}', '{}', :state, '2026-12-17T10:00:00.000000Z', '2026-12-17T10:00:00.000000Z', 0);",
            {{"id", SQLite::sqliteValue(Identifier::random(16))},
             {"item", SQLite::sqliteValue(Identifier::random(16))},
             {"state", SQLite::SQLiteValue::text(state)}});
    }
    RecordedActions recorded;
    finishOnMain(Command::applicationDidLaunch(application(), Authentication::Authentication::temporary(), database,
                                               HTTPClient::HTTPClient::noop(), runningState(std::nullopt),
                                               LocalEnvironment::SettingsStore::fake(), recorded.perform()));
    auto rows =
        database->read("SELECT upload_encoding_state AS s, COUNT(*) AS n FROM attachments GROUP BY s ORDER BY s;");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].at("s").stringValue(), "failed");
    EXPECT_EQ(rows[0].at("n").int64Value(), 2);
    EXPECT_EQ(*rows[1].at("s").stringValue(), "finished");
}

TEST_F(Lifecycle, ResignAndTerminateReachTheHTTPClient) {
    auto invalidated = std::make_shared<bool>(false);
    auto client = HTTPClient::HTTPClient::noop();
    client.moveInProgressSmartDocumentUploadsToBackground = []() -> Task<std::int64_t> { co_return 0; };
    client.finishTasksAndInvalidate = [invalidated] { *invalidated = true; };
    LogCapture capture;
    finishOnMain(Command::applicationWillResignActive(client));
    EXPECT_TRUE(capture.contains("move smart document uploads to background count=0"));
    auto terminating = Command::applicationWillTerminate(client);
    EXPECT_TRUE(*invalidated);  // before the command returned
    finishOnMain(std::move(terminating));
}

}  // namespace
}  // namespace quoril::ApplicationStore
