// Deleting an account through quoril-server on loopback: the client's command over a real socket, the
// server's SQLite file and the client's migrated database.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/AccountDeletion.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "EndToEnd/ServerProcess.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

const std::string secret = "loopback-secret";

struct Installation {
    std::string id;
    Models::KeyPair signing{Encryption::PublicSignature::makeKeyPair()};
    Models::CurrentDevice device() const {
        return Models::CurrentDevice{Identifier::fromBase64URLEncoded(id),
                                     "Desk",
                                     Models::DeviceColor{Models::DeviceColor::V1::teal},
                                     std::nullopt,
                                     Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                     signing,
                                     Models::CurrentDevice::RegistrationState::registered(),
                                     ""};
    }
};

class Recorded {
public:
    Command::Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex_);
            const auto* app = std::get_if<iOSAppAction>(&action);
            names_.emplace_back(app ? iOSAppAction::name(app->kind()) : description(action));
        };
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

Task<void> awaitHandle(TaskHandle<void> handle) {
    co_await handle.value();
}

// Whether the server accepts a new socket of the installation (a fresh, valid connect nonce).
bool acceptsSocket(unsigned short port, const Installation& installation) {
    return quoril::testing::acceptsSocket(port, installation.id, installation.signing.privateKey, secret);
}

class AccountDeletion : public ::testing::Test {
protected:
    AccountDeletion() {
        for (const auto* installation : {&laptop, &phone, &friendPhone}) {
            serverStorage.saveRegistration(
                Server::DeviceRecord{installation->id, "Desk", "teal.1", std::nullopt, Data(32, 1),
                                     installation->signing.publicKey, false, false, 1},
                Server::ChallengeRecord{"c" + installation->id, installation->id, Data(32, 3), 100}, 1, 0);
            serverStorage.completeChallenge("c" + installation->id);
        }
        serverStorage.inTransaction([&] {
            serverLogs.attachDevice(accountID, laptop.id);
            serverLogs.attachDevice(accountID, phone.id);
            serverLogs.attachDevice(friendAccountID, friendPhone.id);
        });
        server.start();

        std::filesystem::create_directories(folder.path() / "client");
        database = Database::ApplicationDatabase::open(folder.path() / "client", secureStore);
        settings.websocketURL = [url = url()] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return secret; };
    }
    ~AccountDeletion() override {
        MainLoop::runUntilComplete(client->signOut());
        MainLoop::runUntilComplete(secondClient->signOut());
        server.stop();
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket"; }
    Models::CurrentUser user() const {
        auto account =
            Models::CurrentAccount{.id = Identifier::fromBase64URLEncoded(accountID),
                                   .activityOffset = 0,
                                   .name = "Ada",
                                   .salt = std::nullopt,
                                   .shareCode = std::nullopt,
                                   .sealingKeyPair = Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                   .signingKeyPair = Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                   .metadata = Models::AccountMetadata::empty(),
                                   .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
                                   .devices = {},
                                   .emails = {},
                                   .generation = 1,
                                   .createdAt = Date{},
                                   .updatedAt = Date{},
                                   .timelineID = std::nullopt,
                                   .compareBase = std::nullopt};
        return Models::CurrentUser::account(std::move(account), laptop.device());
    }
    // A timeline the laptop creates, owned by the account.
    std::string timeline(const Installation& creator, std::uint8_t seed) {
        auto idOf = [&](std::uint8_t kind) {
            return JSON(base64URLEncodedString(Data{0xEE, kind, seed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
        };
        JSON payload = JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", idOf(1)}})},
             {"space", JSON::dictionary({{"id", idOf(2)}, {"name", JSON("Space")}, {"theme", JSON("blue")}})},
             {"public_key", JSON::dictionary({{"id", idOf(3)}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
             {"encrypted_private_key",
              JSON::dictionary({{"id", idOf(4)}, {"public_key_id", idOf(3)}, {"encrypted_data", JSON("BBBB")}})}});
        serverStorage.inTransaction([&] {
            auto outcome = logs.handle(creator.id, "devices:" + creator.id, "create_timeline", payload);
            EXPECT_EQ(*outcome.reply.stringValue("status"), "ok") << outcome.reply.encode();
        });
        return *idOf(1).stringValue();
    }
    std::int64_t rows(const std::string& table) {
        return *database->read("SELECT COUNT(*) AS n FROM " + table).front().begin()->second.int64Value();
    }
    // Runs the deletion to its end; the clean-up's time limit is on a virtual clock, advanced once the
    // command waits on it.
    std::vector<std::string> deleteAccount(Authentication::Authentication authentication) {
        auto clock = std::make_shared<VirtualClock>();
        auto application = ApplicationClient::ApplicationClient::alwaysActive();
        application.deleteAllDonatedIntents = []() -> Task<void> { co_return; };
        auto spotlight = SpotlightClient::SpotlightClient::noop();
        Recorded recorded;
        auto handle = Command::deleteAccount(application, authentication, database, secureStore, client, spotlight,
                                             recorded.perform(), clock);
        std::atomic<bool> done{false};
        std::thread advancing([&] {
            // The device's own push-token removal may meet a closed socket: then only the limit ends it.
            while (!done) {
                if (clock->pendingCount() > 0) {
                    clock->advance(std::chrono::seconds(5));
                    return;
                }
                std::this_thread::yield();
            }
        });
        MainLoop::runUntilComplete(awaitHandle(handle));
        done = true;
        advancing.join();
        return recorded.names();
    }

    quoril::testing::TemporaryDirectory folder;
    Server::SQLiteServerStorage serverStorage{(folder.path() / "server.db").string()};
    Server::SQLiteSyncStorage serverLogs{serverStorage};
    Server::ActivityLogs logs{serverStorage, serverLogs, [] { return Date(std::chrono::seconds(1'700'000'000)); }};
    Server::DeviceRegistry registry{serverStorage, {secret, 300, 600, {}}};
    Server::HTTPServer server{{}, registry, &logs};
    Installation laptop{base64URLEncodedString(Data(16, 1))};
    Installation phone{base64URLEncodedString(Data(16, 2))};
    Installation friendPhone{base64URLEncodedString(Data(16, 3))};
    const std::string accountID = base64URLEncodedString(Data(16, 50));
    const std::string friendAccountID = base64URLEncodedString(Data(16, 51));
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database;
    std::shared_ptr<PhoenixClient::PhoenixClient> client = PhoenixClient::PhoenixClient::production();
    std::shared_ptr<PhoenixClient::PhoenixClient> secondClient = PhoenixClient::PhoenixClient::production();
};

TEST_F(AccountDeletion, TheServerForgetsTheAccountThenThisInstallationIsWiped) {
    const auto alone = timeline(laptop, 1);
    const auto shared = timeline(laptop, 2);
    const Server::Principal account{Server::Principal::Kind::account, accountID};
    const Server::Principal friendAccount{Server::Principal::Kind::account, friendAccountID};
    serverStorage.inTransaction([&] { serverLogs.addMember(shared, friendAccount); });

    const auto signedIn = user();
    auto authentication = Authentication::Authentication::temporary();
    authentication.setCurrentUser(*signedIn.account(), signedIn.device());
    secureStore.setAccountKeyForAccountID(Models::AccountKey(), signedIn.account()->id);
    CreateSpaceWorkflow::createLocally(Identifier::random(16), "Trip", Models::Space::Theme::blue(), signedIn,
                                       *database);
    ASSERT_GT(rows("spaces"), 0);
    MainLoop::runUntilComplete(signInAndConnect(client, laptop.device(), settings));
    // The account's second device is online too.
    MainLoop::runUntilComplete(signInAndConnect(secondClient, phone.device(), settings));
    ASSERT_TRUE(acceptsSocket(server.port(), phone));

    EXPECT_EQ(deleteAccount(authentication), std::vector<std::string>{"signOut"});

    // On the server: the account and its memberships are gone; the friend keeps the shared space, unowned.
    EXPECT_EQ(serverLogs.isAccountDeleted(accountID), true);
    EXPECT_TRUE(serverLogs.timelinesOf(account).empty());
    EXPECT_TRUE(serverLogs.timeline(alone)->deleted);
    EXPECT_EQ(serverLogs.members(shared), std::vector<Server::Principal>{friendAccount});
    EXPECT_NE(serverLogs.timeline(shared)->owner, account);
    // Neither of the account's devices gets a socket again; the friend's does.
    EXPECT_FALSE(acceptsSocket(server.port(), phone));
    EXPECT_FALSE(acceptsSocket(server.port(), laptop));
    EXPECT_TRUE(acceptsSocket(server.port(), friendPhone));
    // Here: nobody signed in, no account key, an empty database.
    EXPECT_FALSE(authentication.currentUser());
    EXPECT_FALSE(secureStore.accountKeyForAccountID(signedIn.account()->id));
    for (const auto* table : {"spaces", "timelines", "space_key_pairs", "outgoing_activities"}) {
        EXPECT_EQ(rows(table), 0) << table;
    }
}

TEST_F(AccountDeletion, AnAccountTheServerNoLongerKnowsCountsAsDeletedAndOtherRefusalsKeepEverything) {
    struct Case {
        const char* name;
        bool ownAccount;
        bool deletedBefore;
        std::vector<std::string> actions;
        bool wiped;
    };
    // The other account's case first: once the account is deleted, its devices get no socket.
    for (const Case& c : {Case{"another account's topic", false, false, {"showError"}, false},
                          Case{"deleted by an earlier request", true, true, {"signOut"}, true}}) {
        SCOPED_TRACE(c.name);
        auto signedIn = user();
        if (!c.ownAccount) {
            auto account = *signedIn.account();
            account.id = Identifier::fromBase64URLEncoded(friendAccountID);
            signedIn = Models::CurrentUser::account(account, signedIn.device());
        }
        auto authentication = Authentication::Authentication::temporary();
        authentication.setCurrentUser(*signedIn.account(), signedIn.device());
        secureStore.setAccountKeyForAccountID(Models::AccountKey(), signedIn.account()->id);
        CreateSpaceWorkflow::createLocally(Identifier::random(16), "Trip", Models::Space::Theme::blue(), signedIn,
                                           *database);
        MainLoop::runUntilComplete(signInAndConnect(client, laptop.device(), settings));
        // Deleted while this socket was open (by the account's other device, say).
        if (c.deletedBefore) serverStorage.inTransaction([&] { serverLogs.markAccountDeleted(accountID); });

        EXPECT_EQ(deleteAccount(authentication), c.actions);

        EXPECT_EQ(authentication.currentUser().has_value(), !c.wiped);
        EXPECT_EQ(secureStore.accountKeyForAccountID(signedIn.account()->id).has_value(), !c.wiped);
        EXPECT_EQ(rows("spaces") == 0, c.wiped);
        MainLoop::runUntilComplete(client->signOut());
    }
}

// Without a signed-in account nothing is asked of the server and nothing here is touched.
TEST_F(AccountDeletion, ADeviceWithoutAnAccountOrNobodyDeletesNothing) {
    for (const bool deviceOnly : {true, false}) {
        SCOPED_TRACE(deviceOnly ? "a device without an account" : "nobody");
        auto authentication = Authentication::Authentication::temporary();
        if (deviceOnly) authentication.setCurrentDevice(laptop.device());
        CreateSpaceWorkflow::createLocally(Identifier::random(16), "Trip", Models::Space::Theme::blue(),
                                           Models::CurrentUser::device(laptop.device()), *database);
        const auto spaces = rows("spaces");

        EXPECT_EQ(deleteAccount(authentication), std::vector<std::string>{"showError"});

        EXPECT_EQ(authentication.currentUser().has_value(), deviceOnly);
        EXPECT_EQ(rows("spaces"), spaces);
        EXPECT_EQ(serverLogs.isAccountDeleted(accountID), false);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
