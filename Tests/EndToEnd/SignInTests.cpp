// Two installations sign in to one account through quoril-server on loopback: real sockets, real HTTP,
// each installation's own SQLite file, the server's SQLite file and its e-mail outbox.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Commands/UpdateDeviceCommand.hpp"
#include "ApplicationStore/Processes/UserProcess.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Encryption/PublicBox.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SignInEvents.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

const std::string secret = "loopback-secret";

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

LocalEnvironment::LocalEnvironment environmentFor(const std::string& baseURL, const std::filesystem::path& directory) {
    LocalEnvironment::LocalEnvironment environment;
    environment.bundleIdentifier = [] { return std::string("app.test"); };
    environment.applicationGroupIdentifier = [] { return std::string("group.app.test"); };
    environment.backgroundURLSessionIdentifier = [] { return std::string("Test Background"); };
    environment.fileSystem = [directory] { return FileSystem(directory); };
    auto settings = LocalEnvironment::SettingsStore::fake();
    const boost::urls::url base(baseURL);
    settings.httpAPIBaseURL = [base] { return base; };
    settings.httpUploadAPIBaseURL = [base] { return base; };
    environment.settingsStore = [settings] { return settings; };
    return environment;
}

// One installation: its own files, database, secure store, user and socket.
struct Installation {
    static std::optional<URL> none() { return std::nullopt; }
    static std::filesystem::path made(const std::filesystem::path& directory) {
        std::filesystem::create_directories(directory);
        return directory;
    }
    const HTTPClient::HTTPClient::OptionalURL noURL = none;
    Installation(const std::filesystem::path& directory, unsigned short port) : folder(made(directory)) {
        std::string base = "http://127.0.0.1:" + std::to_string(port);
        settings.websocketURL = [url = "ws://127.0.0.1:" + std::to_string(port) + "/socket"] {
            return boost::urls::url(url);
        };
        settings.websocketSharedSecret = [] { return secret; };
        httpClient = HTTPClient::HTTPClient::production(authentication, environmentFor(base, folder), noURL, noURL);
    }
    ~Installation() { MainLoop::runUntilComplete(socket->signOut()); }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            actions.push_back(std::get<iOSAppAction>(action));
        };
    }

    // The one action the command performed.
    iOSAppAction only(std::string_view expected) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(actions.size(), 1u);
        iOSAppAction action = actions.back();
        actions.clear();
        EXPECT_EQ(iOSAppAction::name(action.kind()), expected);
        return action;
    }

    std::filesystem::path folder;
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder, secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    RunningState runningState = RunningState::production(database);
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    HTTPClient::HTTPClient httpClient;
    std::mutex mutex;
    std::vector<iOSAppAction> actions;
};

class TwoInstallations : public ::testing::Test {
protected:
    TwoInstallations() {
        logs.addEvents([this](const std::string& device, const std::string& topic, const std::string& event,
                              const JSON& payload) { return signIn.handle(device, topic, event, payload); });
        server.start();
    }
    ~TwoInstallations() override { server.stop(); }

    std::string outboxCode(const std::string& address) {
        std::ifstream file(outbox);
        std::string line, found;
        while (std::getline(file, line))
            if (line.starts_with(address + " ")) found = line.substr(address.size() + 1);
        return found;
    }

    // The e-mail record and the device of a code request.
    iOSAppAction::DidSendCodeToEmail requestCode(Installation& installation, const std::string& address) {
        MainLoop::runUntilComplete(completion(
            Command::requestCodeToEmail(address, installation.database, installation.httpClient, installation.socket,
                                        installation.settings, installation.perform())));
        return installation.only("didSendCodeToEmail").get<iOSAppAction::DidSendCodeToEmail>();
    }

    void signInWithEmail(Installation& installation, const iOSAppAction::DidSendCodeToEmail& sent,
                         const std::string& code) {
        MainLoop::runUntilComplete(completion(
            Command::signInWithEmail(code, sent.email, sent.device, installation.authentication,
                                     installation.runningState, installation.secureStore, installation.database,
                                     installation.socket, installation.settings, installation.perform())));
    }

    // Sends what the installation queued, each on its topic, as the outgoing queue's sender would.
    Task<void> sendQueued(Installation& installation) {
        auto rows = installation.database->read("SELECT * FROM outgoing_activities ORDER BY created_at");
        EXPECT_EQ(rows.size(), 2u);
        for (const auto& row : rows) {
            const std::string* account = row.at("account_id").stringValue();
            std::string topic = account ? "accounts:" + *account : "devices:" + *row.at("device_id").stringValue();
            Task<Phoenix::Channel> opening = installation.socket->channel(topic, JSON::dictionary());
            Phoenix::Channel channel = co_await std::move(opening);
            Task<JSON> joining = channel.join();
            JSON joined = co_await std::move(joining);
            (void)joined;
            Task<JSON> sending =
                channel.request(*row.at("type").stringValue(), JSON::decode(*row.at("json").stringValue()));
            JSON reply = co_await std::move(sending);
            (void)reply;
        }
    }

    // The account as the server has it now, read on the installation's device channel.
    Models::RemoteCurrentAccount fetchAccount(Installation& installation) {
        auto fetching = [](Installation& installation) -> Task<Models::RemoteCurrentAccount> {
            auto device = installation.authentication.currentDevice();
            auto account = installation.authentication.currentAccount();
            Task<Phoenix::Channel> opening =
                installation.socket->channel("devices:" + device->id.base64URLEncodedString(), JSON::dictionary());
            Phoenix::Channel channel = co_await std::move(opening);
            JSON payload = JSON::dictionary({{"id", JSON(account->id.base64URLEncodedString())}});
            Task<JSON> requesting = channel.request("get_account", payload);
            JSON reply = co_await std::move(requesting);
            co_return Models::RemoteCurrentAccount::fromWire(reply);
        };
        return MainLoop::runUntilComplete(fetching(installation));
    }

    quoril::testing::TemporaryDirectory folder;
    std::filesystem::path outbox = folder.path() / "email-outbox";
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::ActivityLogs logs{serverStorage, serverLogs, [] {
                                  return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
                              }};
    Server::IdentityTokens tokens;
    Server::SignInEvents signIn{serverStorage, serverLogs, logs, {outbox, &tokens, {}}};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{{}, registry, &logs};
};

TEST_F(TwoInstallations, TheSecondInstallationJoinsWithTheAccountKey) {
    const std::string address = "ada@example.com";
    Installation first(folder.path() / "first", server.port());
    auto firstCode = requestCode(first, address);
    std::string code = outboxCode(address);
    ASSERT_EQ(code.size(), 6u);
    signInWithEmail(first, firstCode, code);
    auto askedName = first.only("promptUserToEnterFullName").get<iOSAppAction::PromptUserToEnterFullName>();
    MainLoop::runUntilComplete(completion(Command::signUpWithEmail(
        "Ada", askedName.code, askedName.email, askedName.device, first.authentication, first.database,
        first.runningState, first.secureStore, first.settings, first.socket, first.perform())));
    auto created = first.only("didCreateNewAccount").get<iOSAppAction::DidCreateNewAccount>();
    EXPECT_EQ(first.secureStore.accountKeyForAccountID(created.account.id), created.key);
    EXPECT_EQ(first.authentication.currentAccount()->id, created.account.id);
    EXPECT_EQ(*first.database->read("SELECT count(*) AS c FROM spaces WHERE is_account_space = 1")
                   .front()
                   .at("c")
                   .int64Value(),
              1);

    Installation second(folder.path() / "second", server.port());
    auto secondCode = requestCode(second, address);
    signInWithEmail(second, secondCode, outboxCode(address));
    auto askedKey = second.only("promptUserToEnterAccountKey").get<iOSAppAction::PromptUserToEnterAccountKey>();
    EXPECT_EQ(askedKey.account.id, created.account.id);
    MainLoop::runUntilComplete(completion(Command::signIn(created.key, askedKey.account, askedKey.device,
                                                          second.authentication, second.database, second.runningState,
                                                          second.secureStore, second.socket, second.perform())));
    second.only("didLoadUser");
    auto account = second.authentication.currentAccount();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->id, created.account.id);
    EXPECT_EQ(account->sealingKeyPair, created.account.sealingKeyPair);
    EXPECT_EQ(account->devices.size(), 2u);
    EXPECT_EQ(second.secureStore.accountKeyForAccountID(account->id), created.key);
    EXPECT_EQ(serverLogs.devicesOfAccount(created.account.id.base64URLEncodedString()).size(), 2u);

    // The first installation renames itself and keeps a provider key; what it queued reaches the server.
    const std::string apiKey = "sk-loopback-0123456789";
    ExposeThisMacWorkflow::Environment environment{.fileSystem = FileSystem(first.folder / "container"),
                                                   .lmStudio = HTTPClient::LMStudioClient::noop(),
                                                   .ollama = HTTPClient::OllamaClient::noop(),
                                                   .now = [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    MainLoop::runUntilComplete(completion(Command::updateDevice(
        "Studio", std::nullopt, std::nullopt, first.authentication, first.database, environment, first.perform())));
    MainLoop::runUntilComplete(completion(Command::updateAccountToken(
        Models::IntegrationType::Token::openAI, apiKey, first.authentication, first.database, first.perform())));
    MainLoop::runUntilComplete(sendQueued(first));

    // The second installation reads the account again and opens it with the account key.
    MainLoop::runUntilComplete(completion(Command::signIn(created.key, fetchAccount(second), askedKey.device,
                                                          second.authentication, second.database, second.runningState,
                                                          second.secureStore, second.socket, second.perform())));
    second.only("didLoadUser");
    auto updated = second.authentication.currentAccount();
    ASSERT_TRUE(updated);
    auto credential =
        updated->encryptedMetadata.credential(Models::IntegrationType::token(Models::IntegrationType::Token::openAI));
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->accessToken(), apiKey);
    bool renamed = false;
    for (const auto& device : updated->devices) renamed = renamed || device.name == "Studio";
    EXPECT_TRUE(renamed);
    // The server holds the key only sealed: neither its database nor its write-ahead log has the key's bytes.
    for (const char* name : {"server.db", "server.db-wal"}) {
        std::ifstream file(folder.path() / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(apiKey), std::string::npos) << name;
    }
    auto stored = serverStorage.handle().read("SELECT json FROM account_records");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().at("json").stringValue()->find(apiKey), std::string::npos);
}

// The socket is still signed in as the e-mail attempt's device when the user turns to an identity token:
// the new device's channel must be joined from a socket of the new device, which the server insists on.
TEST_F(TwoInstallations, AnIdentitySignInAfterAnEmailAttemptTalksOnItsOwnDevicesChannel) {
    Installation installation(folder.path() / "only", server.port());
    auto attempt = requestCode(installation, "ada@example.com");
    std::string token = tokens.issue(
        "subject-1", "ada@example.com", "nonce",
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    MainLoop::runUntilComplete(completion(Command::signInWithApple(
        Data(token.begin(), token.end()), "Ada", installation.authentication, installation.secureStore,
        installation.database, installation.httpClient, installation.runningState, installation.socket,
        installation.settings, installation.perform())));
    auto created = installation.only("didCreateNewAccount").get<iOSAppAction::DidCreateNewAccount>();
    auto device = installation.authentication.currentDevice();
    ASSERT_TRUE(device);
    EXPECT_NE(device->id, attempt.device.id);
    EXPECT_EQ(serverLogs.accountOfDevice(device->id.base64URLEncodedString()),
              created.account.id.base64URLEncodedString());
    EXPECT_FALSE(serverLogs.accountOfDevice(attempt.device.id.base64URLEncodedString()));
}

// An account the server keeps without its own timeline gets one from the user process; the server's conflict
// for a second one stores nothing.
TEST_F(TwoInstallations, TheUserProcessGivesAnAccountWithoutTimelineItsOwn) {
    Installation installation(folder.path() / "only", server.port());
    auto sent = requestCode(installation, "ada@example.com");
    std::string code = outboxCode("ada@example.com");
    signInWithEmail(installation, sent, code);
    installation.only("promptUserToEnterFullName");
    MainLoop::runUntilComplete(
        completion(Command::signUpWithEmail("Ada", code, sent.email, sent.device, installation.authentication,
                                            installation.database, installation.runningState, installation.secureStore,
                                            installation.settings, installation.socket, installation.perform())));
    auto created = installation.only("didCreateNewAccount").get<iOSAppAction::DidCreateNewAccount>();
    auto spaces = [&] {
        return *installation.database->read("SELECT count(*) AS c FROM timelines WHERE is_account_timeline = 1")
                    .front()
                    .at("c")
                    .int64Value();
    };
    ASSERT_EQ(spaces(), 1);
    // The server forgets the account's timeline, as for an account made before timelines existed.
    const std::string accountID = created.account.id.base64URLEncodedString();
    serverStorage.handle().write(
        "UPDATE account_records SET json = json_set(json, '$.account_timeline_id', NULL) WHERE id = :id",
        {{"id", SQLite::SQLiteValue::text(accountID)}});

    auto account = *installation.authentication.currentAccount();
    auto device = *installation.authentication.currentDevice();
    account.timelineID.reset();
    auto process =
        UserProcess::make(installation.authentication, installation.database,
                          FileSystem(installation.folder / "container"), installation.settings, installation.socket);
    auto timelineOf = [&] {
        auto rows = serverStorage.handle().read(
            "SELECT json_extract(json, '$.account_timeline_id') AS t FROM account_records WHERE id = :id",
            {{"id", SQLite::SQLiteValue::text(accountID)}});
        const std::string* id = rows.front().at("t").stringValue();
        return id ? *id : std::string();
    };
    ASSERT_TRUE(timelineOf().empty());
    MainLoop::runUntilComplete(process->createAccountTimeline(Models::CurrentUser::account(account, device)));
    EXPECT_EQ(spaces(), 2);
    EXPECT_FALSE(timelineOf().empty());

    // A second attempt meets the server's conflict and stores nothing.
    MainLoop::runUntilComplete(process->createAccountTimeline(Models::CurrentUser::account(account, device)));
    EXPECT_EQ(spaces(), 2);
}

}  // namespace
}  // namespace quoril::ApplicationStore
