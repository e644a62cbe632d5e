// Two installations sign in to one account through quoril-server on loopback: real sockets, real HTTP,
// each installation's own SQLite file, the server's SQLite file and its e-mail outbox.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/AccountSettingsCommands.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Commands/UpdateDeviceCommand.hpp"
#include "ApplicationStore/Processes/UserProcess.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"
#include "ApplicationStore/Workflows/SpaceSharingWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateAccountWorkflow.hpp"
#include "AsyncExtensions/MainTasks.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "EndToEnd/Installation.hpp"
#include "EndToEnd/LoopbackClients.hpp"
#include "EndToEnd/ServerProcess.hpp"
#include "Encryption/PublicBox.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/SignInEvents.hpp"
#include "Server/SpaceEvents.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

const std::string secret = "loopback-secret";

using Testing::completion;

// An installation on the in-process server: its own files, database, in-memory secure store, user and socket.
struct Installation : Testing::Installation {
    Installation(const std::filesystem::path& directory, unsigned short port)
        : Testing::Installation(directory, port, secret) {}
};

class TwoInstallations : public ::testing::Test {
protected:
    TwoInstallations() {
        logs.addEvents([this](const std::string& device, const std::string& topic, const std::string& event,
                              const JSON& payload) { return signIn.handle(device, topic, event, payload); });
        logs.setSpaceEvents(&spaceEvents);
        server.start();
    }
    ~TwoInstallations() override { server.stop(); }

    std::string outboxCode(const std::string& address) { return quoril::testing::outboxCode(outbox, address); }
    Installation::CodeReader codes() {
        return [this](const std::string& address) { return outboxCode(address); };
    }

    // The e-mail record and the device of a code request.
    iOSAppAction::DidSendCodeToEmail requestCode(Installation& installation, const std::string& address) {
        return installation.requestCode(address);
    }

    void signInWithEmail(Installation& installation, const iOSAppAction::DidSendCodeToEmail& sent,
                         const std::string& code) {
        installation.signInWithEmail(sent, code);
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

    // A new account made on the installation by e-mail; its account key.
    Models::AccountKey signUp(Installation& installation, const std::string& address, const std::string& name) {
        return installation.signUp(address, name, codes());
    }

    // The installation signs in to the address's account with its key.
    void signInWithKey(Installation& installation, const std::string& address, const Models::AccountKey& key) {
        installation.signInWithKey(address, key, codes());
    }

    static Models::CurrentUser userOf(const Installation& installation) {
        return Models::CurrentUser::account(*installation.authentication.currentAccount(),
                                            *installation.authentication.currentDevice());
    }

    // A heartbeat's environment: the installation offers one local model.
    static ExposeThisMacWorkflow::Environment offeringOneModel(const Installation& installation) {
        auto lmStudio = HTTPClient::LMStudioClient::noop();
        lmStudio.models = [] { return std::vector{Models::LMStudioModel("studio-key")}; };
        return {.fileSystem = FileSystem(installation.folder / "container"),
                .lmStudio = lmStudio,
                .ollama = HTTPClient::OllamaClient::noop(),
                .now = [] { return Date(std::chrono::seconds(1'800'000'000)); }};
    }

    static std::optional<std::string> openAIKey(const Models::CurrentAccount& account) {
        auto credential =
            account.encryptedMetadata.credential(Models::IntegrationType::token(Models::IntegrationType::Token::openAI));
        if (!credential) return std::nullopt;
        return credential->accessToken();
    }

    // The account as the server stores it.
    JSON storedAccount(const Identifier& accountID) {
        auto rows = serverStorage.handle().read("SELECT json FROM account_records WHERE id = :id",
                                                {{"id", SQLite::SQLiteValue::text(accountID.base64URLEncodedString())}});
        return rows.empty() ? JSON() : JSON::decode(*rows.front().at("json").stringValue());
    }

    quoril::testing::TemporaryDirectory folder;
    std::filesystem::path outbox = folder.path() / "email-outbox";
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::SQLiteSpaceStorage serverSpaces{serverStorage};
    std::function<Date()> now = [] {
        return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    };
    Server::ActivityLogs logs{serverStorage, serverLogs, now};
    Server::IdentityTokens tokens;
    Server::SignInEvents signIn{serverStorage, serverLogs, logs, {outbox, &tokens, {}, &serverSpaces}};
    Server::SpaceEvents spaceEvents{serverStorage, serverLogs, serverSpaces, now};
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

// The first device keeps a provider key while its own heartbeat runs; the second device's heartbeat, made
// before it heard of the key, is refused as stale and made again on the account that holds the key. The key
// reaches the second device and outlives both heartbeats, on both devices and on the server.
TEST_F(TwoInstallations, AProviderKeySetOnOneDeviceReachesTheOtherAndOutlivesTheHeartbeats) {
    const std::string address = "ada@example.com";
    Installation first(folder.path() / "first", server.port());
    auto key = signUp(first, address, "Ada");
    Installation second(folder.path() / "second", server.port());
    signInWithKey(second, address, key);
    const auto accountID = first.authentication.currentAccount()->id;
    const auto firstDevice = first.authentication.currentDevice()->id;
    const auto secondDevice = second.authentication.currentDevice()->id;
    const std::string apiKey = "sk-loopback-heartbeat-0123456789";

    auto setting = startTask([&first, apiKey] {
        return UpdateAccountWorkflow::setOpenAIToken(first.authentication, first.database, apiKey);
    });
    auto beating = startTask([&first] {
        return ExposeThisMacWorkflow::run(userOf(first), first.authentication, first.database, offeringOneModel(first));
    });
    MainLoop::runUntilComplete(completion(std::move(setting)));
    MainLoop::runUntilComplete(completion(std::move(beating)));
    EXPECT_EQ(openAIKey(*first.authentication.currentAccount()), apiKey);
    EXPECT_TRUE(first.authentication.currentAccount()->encryptedMetadata.exposedMacs().contains(firstDevice));

    // The second device's heartbeat is queued on the account it has: the generation the first device used.
    MainLoop::runUntilComplete(ExposeThisMacWorkflow::run(userOf(second), second.authentication, second.database,
                                                          offeringOneModel(second)));
    auto firstSender = Testing::loopbackSender(first.socket, first.authentication, first.database);
    Testing::drainQueue(firstSender);
    const auto afterFirst = storedAccount(accountID).intValue("generation");

    // Its sender meets the refusal while its processor applies what the pull brings.
    auto secondProcessor = Testing::loopbackProcessor(second.authentication, second.database, second.folder, now);
    auto processing = startTask([secondProcessor, user = userOf(second)] {
        return LiveActivitiesClient::startProcessingAllActivities(secondProcessor, user);
    });
    auto secondSender = Testing::loopbackSender(second.socket, second.authentication, second.database);
    auto sent = Testing::drainQueue(secondSender);
    processing.cancel();
    (void)quoril::testing::outcomeOf(processing);
    EXPECT_GE(sent.size(), 2u) << "the refused heartbeat and the one made again";
    EXPECT_GT(storedAccount(accountID).intValue("generation"), afterFirst);

    // Both devices hold the key and both Macs; the first learns the second's Mac from its log.
    auto firstProcessor = Testing::loopbackProcessor(first.authentication, first.database, first.folder, now);
    Testing::catchUp(firstProcessor, first.socket, userOf(first));
    for (const Installation* installation : {&first, &second}) {
        SCOPED_TRACE(installation == &first ? "first" : "second");
        auto account = *installation->authentication.currentAccount();
        EXPECT_EQ(openAIKey(account), apiKey);
        auto macs = account.encryptedMetadata.exposedMacs();
        EXPECT_TRUE(macs.contains(firstDevice));
        EXPECT_TRUE(macs.contains(secondDevice));
    }
    // The first device has applied every update, the second's own included.
    EXPECT_EQ(first.authentication.currentAccount()->generation, storedAccount(accountID).intValue("generation"));
}

// Accounts A and B share a space. A's provider key and new name reach B as A's public form only: nothing B
// pulls, nor anything on the logs B reads, holds A's sealed metadata.
TEST_F(TwoInstallations, AnotherAccountSharingASpaceReceivesThePublicFormOnly) {
    Installation first(folder.path() / "first", server.port());
    signUp(first, "ada@example.com", "Ada");
    Installation other(folder.path() / "other", server.port());
    signUp(other, "bea@example.com", "Bea");
    const auto accountA = *first.authentication.currentAccount();
    const auto accountB = *other.authentication.currentAccount();
    // A knows B's public form, as a shared space or a link would have told it.
    Database::AccountTable::insert(Models::Account{.id = accountB.id,
                                                   .generation = accountB.generation,
                                                   .name = accountB.name,
                                                   .metadata = accountB.metadata,
                                                   .sealingPublicKey = accountB.sealingKeyPair.publicKey,
                                                   .signingPublicKey = accountB.signingKeyPair.publicKey,
                                                   .createdAt = accountB.createdAt},
                                   *first.database);
    const auto spaceID = Identifier::random(16);
    CreateSpaceWorkflow::createLocally(spaceID, "Trip", Models::Space::Theme::blue(), userOf(first), *first.database);
    AddAccountToSpaceWorkflow::run(accountB.id, spaceID, *first.database);
    const auto timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *first.database);
    auto sender = Testing::loopbackSender(first.socket, first.authentication, first.database);
    Testing::drainQueue(sender);

    const std::string apiKey = "sk-loopback-private-0123456789";
    MainLoop::runUntilComplete(UpdateAccountWorkflow::setOpenAIToken(first.authentication, first.database, apiKey));
    MainLoop::runUntilComplete(UpdateAccountWorkflow::setName(first.authentication, first.database, "Ada L."));
    Testing::drainQueue(sender);
    const JSON stored = storedAccount(accountA.id);
    const std::string sealed = *stored.stringValue("encrypted_metadata");
    ASSERT_EQ(*stored.stringValue("name"), "Ada L.");

    auto processor = Testing::loopbackProcessor(other.authentication, other.database, other.folder, now);
    Testing::catchUp(processor, other.socket, userOf(other), timelineID);
    // B stores A as the shared timeline tells it: the new name.
    auto seen = Database::AccountTable::getForID(accountA.id, *other.database);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "Ada L.");
    std::string pulled;
    for (const auto& row : other.database->read("SELECT * FROM activities;")) {
        for (const auto& [column, value] : row)
            if (const std::string* text = value.stringValue()) pulled += *text + "\n";
    }
    EXPECT_NE(pulled.find("update_account"), std::string::npos);
    EXPECT_EQ(pulled.find(sealed), std::string::npos);
    EXPECT_EQ(pulled.find(apiKey), std::string::npos);
    for (const auto& [kind, id] : std::vector<std::pair<std::string, std::string>>{
             {"timelines", timelineID.base64URLEncodedString()}, {"accounts", accountB.id.base64URLEncodedString()}}) {
        for (const auto& entry : serverLogs.entries(kind, id, 0, 1000)) {
            EXPECT_EQ(entry.json().encode().find(sealed), std::string::npos) << kind << " " << entry.json().encode();
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
