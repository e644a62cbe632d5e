// The sign-in commands against a scripted Phoenix server on loopback (real sockets), a real SQLite file
// and real libsodium: what each answer of the server leads to.
#include "ApplicationStore/Commands/SignInCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/ValueHelpers.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Database.hpp"
#include "Encryption/PasswordHash.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using A = iOSAppAction;

Task<void> completion(TaskHandle<void> handle) {
    co_await handle.value();
}

// A server form of a new account whose private keys open with the key.
Models::RemoteCurrentAccount remoteAccount(const Models::AccountKey& accountKey) {
    Models::KeyPair sealing(Encryption::PublicBox::makeKeyPair());
    Models::KeyPair signing(Encryption::PublicSignature::makeKeyPair());
    Data salt = Encryption::PasswordHash::makeSalt();
    std::string metadata = Models::AccountEncryptedMetadata::empty().toJSON().encode();
    return Models::RemoteCurrentAccount{
        .id = Identifier::random(16),
        .activityOffset = 0,
        .name = "Ada",
        .salt = salt,
        .shareCode = std::nullopt,
        .sealingPublicKey = sealing.publicKey,
        .encryptedSealingPrivateKey = Encryption::Symmetric::encrypt(sealing.privateKey, key(accountKey, salt)),
        .signingPublicKey = signing.publicKey,
        .encryptedSigningPrivateKey = Encryption::Symmetric::encrypt(signing.privateKey, key(accountKey, salt)),
        .metadata = Models::AccountMetadata::randomEmojiAndColor().toJSON(),
        .encryptedMetadata = Encryption::PublicBox::seal(Data(metadata.begin(), metadata.end()), sealing.publicKey),
        .insertedAt = Date(std::chrono::seconds(1'700'000'000)),
        .emails = {},
        .devices = {},
        .generation = 1,
        .timelineID = std::nullopt};
}

class SignInCommands : public ::testing::Test {
protected:
    SignInCommands() {
        settings.websocketURL = [url = peer.url()] { return boost::urls::url(url); };
        settings.websocketSharedSecret = [] { return std::string("secret"); };
        auto keys = secureStore;
        secureStore.setAccountKeyForAccountID = [this, keys](const std::optional<Models::AccountKey>& key,
                                                             const Identifier& id) {
            if (failKeyWrites) throw Error("KeychainError", -25308, "interactionNotAllowed");
            keyWrites.push_back({key.has_value(), id});
            keys.setAccountKeyForAccountID(key, id);
        };
    }

    ~SignInCommands() override { MainLoop::runUntilComplete(socket->signOut()); }

    Perform perform() {
        return [this](UIAction action) {
            std::lock_guard lock(mutex);
            actions.push_back(std::get<iOSAppAction>(action));
        };
    }

    std::vector<std::string> actionNames() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto& action : actions) names.push_back(std::string(iOSAppAction::name(action.kind())));
        return names;
    }

    std::string topic() const { return "devices:" + device.id.base64URLEncodedString(); }

    bool sent(const std::string& event) const {
        for (const auto& frame : peer.frames())
            if (frame.find("\"" + event + "\"") != std::string::npos) return true;
        return false;
    }

    std::int64_t count(const std::string& sql) { return *database->read(sql).front().begin()->second.int64Value(); }

    void runSignInWithEmail() {
        MainLoop::runUntilComplete(completion(Command::signInWithEmail(
            "123456", Models::Email{emailID, std::nullopt, "ada@example.com"}, device, authentication, runningState,
            secureStore, database, socket, settings, perform())));
    }

    quoril::testing::WebSocketPeer peer;
    quoril::testing::TemporaryDirectory folder;
    LocalEnvironment::SecureStore secureStore = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database = Database::ApplicationDatabase::open(folder.path(), secureStore);
    Authentication::Authentication authentication = Authentication::Authentication::temporary();
    RunningState runningState = RunningState::production(database);
    std::shared_ptr<PhoenixClient::PhoenixClient> socket = PhoenixClient::PhoenixClient::production();
    LocalEnvironment::SettingsStore settings = LocalEnvironment::SettingsStore::fake();
    Models::CurrentDevice device{Identifier::random(16),
                                 "Desk",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
    Identifier emailID = Identifier::random(16);
    bool failKeyWrites = false;
    std::vector<std::pair<bool, Identifier>> keyWrites;
    std::mutex mutex;
    std::vector<iOSAppAction> actions;
};

TEST_F(SignInCommands, EmailSignInFollowsTheServersAnswer) {
    Models::AccountKey accountKey;
    Models::RemoteCurrentAccount account = remoteAccount(accountKey);
    struct Case {
        const char* name;
        std::string status;
        std::string response;
        bool keyStored;
        std::string action;
        bool signedIn;
        bool socketKept;
    };
    const std::string accountJSON = account.json().encode();
    const std::vector<Case> cases{
        {"account with its key here", "ok", accountJSON, true, "didLoadUser", true, true},
        {"account without a key here", "ok", accountJSON, false, "promptUserToEnterAccountKey", false, true},
        {"wrong code", "error", R"({"code":400})", true, "showError", false, false},
        {"no account", "error", R"({"code":404})", true, "promptUserToEnterFullName", false, true},
        {"another code", "error", R"({"code":500})", true, "showError", false, false},
        {"reply not an object", "ok", R"("text")", true, "showError", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        {
            std::lock_guard lock(mutex);
            actions.clear();
        }
        secureStore.setAccountKeyForAccountID(testCase.keyStored ? std::optional(accountKey) : std::nullopt,
                                              account.id);
        database->write("INSERT OR REPLACE INTO sync_offsets (id, type, offset) VALUES ('stale', 'device', 7)");
        peer.setReply(topic(), "sign_in_with_email", testCase.status, testCase.response);
        runSignInWithEmail();
        ASSERT_EQ(actionNames(), std::vector<std::string>{testCase.action});
        EXPECT_EQ(authentication.currentAccount().has_value(), testCase.signedIn);
        if (testCase.signedIn) {
            EXPECT_EQ(count("SELECT count(*) FROM sync_offsets"), 1);
            EXPECT_EQ(count("SELECT offset FROM sync_offsets WHERE type = 'account'"), 0);
            EXPECT_FALSE(runningState.isInitialSyncCompleted());
        }
        // Only the failures that sign out drop the socket; a prompt keeps it for the next step.
        bool connected = true;
        try {
            MainLoop::runUntilComplete(socket->isConnected(0.5));
        } catch (const std::exception&) {
            connected = false;
        }
        EXPECT_EQ(connected, testCase.socketKept);
        if (testCase.action == "showError") {
            std::lock_guard lock(mutex);
            try {
                std::rethrow_exception(actions.front().get<A::ShowError>().error);
            } catch (const Error& error) {
                EXPECT_EQ(error.code(), 10002);
            }
        }
        authentication.removeCurrentUser();
    }
}

TEST_F(SignInCommands, AKeyringThatCannotKeepTheKeyStopsTheSignUpBeforeTheServerHearsOfIt) {
    failKeyWrites = true;
    MainLoop::runUntilComplete(completion(
        Command::signUpWithEmail("Ada", "123456", Models::Email{emailID, std::nullopt, "ada@example.com"}, device,
                                 authentication, database, runningState, secureStore, settings, socket, perform())));
    EXPECT_EQ(actionNames(), std::vector<std::string>{"showError"});
    EXPECT_FALSE(sent("create_account"));
    EXPECT_FALSE(authentication.currentAccount());
}

TEST_F(SignInCommands, AServerReplyThatIsNotTheAccountSentFailsAndForgetsTheEarlyKeyCopy) {
    Models::AccountKey otherKey;
    Models::RemoteCurrentAccount other = remoteAccount(otherKey);
    peer.setReply(topic(), "create_account", "ok", other.json().encode());
    MainLoop::runUntilComplete(completion(
        Command::signUpWithEmail("Ada", "123456", Models::Email{emailID, std::nullopt, "ada@example.com"}, device,
                                 authentication, database, runningState, secureStore, settings, socket, perform())));
    EXPECT_TRUE(sent("create_account"));
    ASSERT_EQ(actionNames(), std::vector<std::string>{"showError"});
    ASSERT_EQ(keyWrites.size(), 2u);
    EXPECT_TRUE(keyWrites[0].first);
    EXPECT_FALSE(keyWrites[1].first);
    EXPECT_EQ(keyWrites[0].second, keyWrites[1].second);
    EXPECT_FALSE(secureStore.accountKeyForAccountID(keyWrites[0].second));
    EXPECT_EQ(count("SELECT count(*) FROM spaces"), 0);
}

TEST_F(SignInCommands, AccountKeyResolution) {
    Models::AccountKey right;
    Models::AccountKey wrong;
    Models::RemoteCurrentAccount account = remoteAccount(right);
    struct Case {
        const char* name;
        std::optional<Models::AccountKey> underID;
        std::optional<Models::AccountKey> single;
        std::optional<Models::AccountKey> expected;  // absent: invalidAccountKey
        bool storedUnderID;
    };
    const std::vector<Case> cases{
        {"stored under the id, used untested", wrong, right, wrong, true},
        {"single key that opens the account", std::nullopt, right, right, true},
        {"single key that does not", std::nullopt, wrong, std::nullopt, false},
        {"no key at all", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        secureStore.setAccountKeyForAccountID(testCase.underID, account.id);
        secureStore.setAccountKey(testCase.single);
        std::optional<Models::AccountKey> resolved;
        try {
            resolved = MainLoop::runUntilComplete(Command::resolveAccountKey(account, secureStore));
        } catch (const SignInError& error) {
            EXPECT_EQ(error.errorCase(), SignInError::Case::invalidAccountKey);
            EXPECT_EQ(error.account(), account);
        }
        EXPECT_EQ(resolved, testCase.expected);
        EXPECT_EQ(secureStore.accountKeyForAccountID(account.id).has_value(), testCase.storedUnderID);
    }
}

TEST_F(SignInCommands, OpeningAnAccountTellsAWrongKeyFromDamagedMetadata) {
    Models::AccountKey right;
    Models::RemoteCurrentAccount account = remoteAccount(right);
    try {
        auto opened = MainLoop::runUntilComplete(Command::decryptWithAccountKey(account, right));
        EXPECT_EQ(opened.id, account.id);
        EXPECT_EQ(opened.sealingKeyPair.publicKey, account.sealingPublicKey);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    struct Case {
        const char* name;
        std::function<void(Models::RemoteCurrentAccount&, Models::AccountKey&)> change;
        bool invalidAccountKey;
    };
    const std::vector<Case> cases{
        {"another key", [](auto&, Models::AccountKey& key) { key = Models::AccountKey(); }, true},
        {"no salt for a version-one key", [](Models::RemoteCurrentAccount& remote, auto&) { remote.salt.reset(); },
         true},
        {"salt of another size", [](Models::RemoteCurrentAccount& remote, auto&) { remote.salt = Data(8, 1); }, true},
        {"damaged metadata", [](Models::RemoteCurrentAccount& remote, auto&) { remote.encryptedMetadata[60] ^= 1; },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto remote = account;
        auto key = right;
        testCase.change(remote, key);
        try {
            MainLoop::runUntilComplete(Command::decryptWithAccountKey(remote, key));
            ADD_FAILURE() << "opened";
        } catch (const SignInError& error) {
            EXPECT_TRUE(testCase.invalidAccountKey);
            EXPECT_EQ(error.errorCase(), SignInError::Case::invalidAccountKey);
            EXPECT_EQ(error.account(), remote);
        } catch (const std::exception& error) {
            EXPECT_FALSE(testCase.invalidAccountKey) << error.what();
        }
    }
}

TEST_F(SignInCommands, AnAddressThatIsNotOneFailsBeforeAnythingIsSent) {
    HTTPClient::HTTPClient httpClient;
    MainLoop::runUntilComplete(
        completion(Command::requestCodeToEmail(" ada@example.com", database, httpClient, socket, settings, perform())));
    ASSERT_EQ(actionNames(), std::vector<std::string>{"showError"});
    {
        std::lock_guard lock(mutex);
        try {
            std::rethrow_exception(actions.front().get<A::ShowError>().error);
        } catch (const SignInError& error) {
            EXPECT_EQ(error.errorCase(), SignInError::Case::invalidEmailFormat);
        }
    }
    EXPECT_EQ(peer.upgradeRequests(), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore
