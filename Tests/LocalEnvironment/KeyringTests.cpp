// Runs only under with-keyring: a private session bus with an unlocked gnome-keyring.
#include "LocalEnvironment/Keychain.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "LocalEnvironment/KeyringDaemon.hpp"
#include "SecureStoreRecords.hpp"

#include <gtest/gtest.h>

namespace quoril::LocalEnvironment {
namespace {

TEST(KeyringKeychain, ItemsRoundTripAsBinaryAndStayScoped) {
    auto backend = KeychainBackend::secretService();
    auto local = Keychain::make("app.velmora.shared", "group.keyring-test", false, backend);
    auto synchronized = Keychain::make("app.velmora.shared", "group.keyring-test", true, backend);
    auto ungrouped = Keychain::make("app.velmora.shared", std::nullopt, false, backend);
    Data bytes{0x00, 0x01, 0xff, 0x00, 'a'};

    EXPECT_EQ(local->data("app.velmora.item"), std::nullopt);
    local->write(bytes, "app.velmora.item");
    EXPECT_TRUE(local->exists("app.velmora.item"));
    EXPECT_EQ(local->data("app.velmora.item"), bytes);
    EXPECT_EQ(synchronized->data("app.velmora.item"), std::nullopt);

    synchronized->write(Data{7}, "app.velmora.item");
    local->write(Data{8, 9}, "app.velmora.item");
    EXPECT_EQ(local->data("app.velmora.item"), Data({8, 9}));
    EXPECT_EQ(synchronized->data("app.velmora.item"), Data{7});
    // Without an access group the query matches on account and name alone, as on the platform.
    EXPECT_TRUE(ungrouped->exists("app.velmora.item"));

    local->write(Data{}, "app.velmora.item");
    EXPECT_EQ(local->data("app.velmora.item"), Data{});

    local->deleteItem("app.velmora.item");
    EXPECT_FALSE(local->exists("app.velmora.item"));
    EXPECT_EQ(synchronized->data("app.velmora.item"), Data{7});
    synchronized->deleteItem("app.velmora.item");
    EXPECT_NO_THROW(synchronized->deleteItem("app.velmora.item"));
    EXPECT_THROW(local->update(bytes, "app.velmora.item"), Keychain::Error);
}

TEST(KeyringSecureStore, EveryItemKindRoundTrips) {
    auto store = SecureStore::keychain("app.velmora.shared", "group.keyring-store");
    store.setDevice(Testing::sampleDevice());
    store.setDeviceKeyPairs(Testing::keyPairs(1));
    store.setAccount(Testing::sampleAccount());
    store.setAccountKeyPairs(Testing::keyPairs(30));
    store.setCrashReportKey("crash-key");
    Models::AccountKey key;
    auto account = Identifier::fromBase64URLEncoded("YWNjb3VudA");
    store.setAccountKey(key);
    store.setAccountKeyForAccountID(key, account);
    store.addPresentedWhatsNewVersion("1.0");
    store.addPresentedWhatsNewVersion("1.0");
    store.addPresentedFeature("feature");
    store.setAllowedCalendarIdentifiers(std::set<std::string>{"home", "work"});

    auto again = SecureStore::keychain("app.velmora.shared", "group.keyring-store");
    EXPECT_EQ(again.device(), Testing::sampleDevice());
    EXPECT_EQ(again.deviceKeyPairs(), Testing::keyPairs(1));
    EXPECT_EQ(again.account(), Testing::sampleAccount());
    EXPECT_EQ(again.accountKeyPairs(), Testing::keyPairs(30));
    EXPECT_EQ(again.crashReportKey(), "crash-key");
    EXPECT_EQ(again.accountKey(), key);
    EXPECT_EQ(again.accountKeyForAccountID(account), key);
    EXPECT_EQ(again.presentedWhatsNewVersions(), std::vector<std::string>{"1.0"});
    EXPECT_EQ(again.presentedFeatures(), std::vector<std::string>{"feature"});
    EXPECT_EQ(again.allowedCalendarIdentifiers(), (std::set<std::string>{"home", "work"}));

    again.setDevice(std::nullopt);
    again.setAccount(std::nullopt);
    again.setCrashReportKey(std::nullopt);
    again.removeAllPresentedWhatsNewVersions();
    again.removeAllPresentedFeatures();
    again.setAllowedCalendarIdentifiers(std::nullopt);
    EXPECT_EQ(store.device(), std::nullopt);
    EXPECT_EQ(store.account(), std::nullopt);
    EXPECT_EQ(store.deviceKeyPairs(), Testing::keyPairs(1));
    EXPECT_EQ(store.crashReportKey(), std::nullopt);
    EXPECT_TRUE(store.presentedWhatsNewVersions().empty());
    EXPECT_EQ(store.allowedCalendarIdentifiers(), std::nullopt);
}

TEST(KeyringSecureStore, TheDatabaseStorageKeyStaysOnThisDeviceAndIsNeverReplaced) {
    auto store = SecureStore::keychain("app.velmora.shared", "group.keyring-storage-key");
    EXPECT_EQ(store.databaseStorageKey(), std::nullopt);
    Data key(32, 0);
    for (std::size_t index = 0; index < key.size(); ++index) key[index] = static_cast<std::uint8_t>(index * 7);
    store.addDatabaseStorageKey(key);
    EXPECT_THROW(store.addDatabaseStorageKey(Data(32, 1)), Keychain::Error);
    EXPECT_EQ(SecureStore::keychain("app.velmora.shared", "group.keyring-storage-key").databaseStorageKey(), key);
    auto synchronized = Keychain::make("app.velmora.shared", "group.keyring-storage-key", true,
                                       KeychainBackend::secretService());
    EXPECT_EQ(synchronized->data("app.velmora.database-storage-key"), std::nullopt);
}

// A keyring loaded from disk locked (the daemon was started by the bus): no item reads as absent, nothing is
// created or replaced, and the user is asked to unlock once, not at each call. The locked keyring still shows
// which items exist, so a second storage key is refused as a duplicate. With the keyring back, the same
// backend finds every item as it was.
TEST(KeyringLocked, EveryCallFailsAsLockedAndTheUserIsAskedOnce) {
    testing::KeyringDaemon daemon;
    auto backend = KeychainBackend::secretService();
    auto keychain = Keychain::make("app.velmora.shared", "group.keyring-locked", false, backend);
    auto store = SecureStore::keychain("app.velmora.shared", "group.keyring-locked", backend);
    store.setDevice(Testing::sampleDevice());
    store.addDatabaseStorageKey(Data(32, 7));
    keychain->write(Data{1, 2}, "app.velmora.item");

    daemon.restartLocked();
    testing::UnlockRequests unlocks(daemon.bus());
    const auto locked = KeychainStatus::interactionNotAllowed;
    const struct Call {
        const char* name;
        std::function<void()> call;
        std::int32_t status;
    } calls[] = {
        {"a stored item", [&] { keychain->data("app.velmora.item"); }, locked},
        {"an item never stored", [&] { keychain->data("app.velmora.absent"); }, locked},
        {"the device", [&] { store.device(); }, locked},
        {"the storage key", [&] { store.databaseStorageKey(); }, locked},
        {"a second storage key", [&] { store.addDatabaseStorageKey(Data(32, 9)); }, KeychainStatus::duplicateItem},
        {"writing an item", [&] { keychain->write(Data{3}, "app.velmora.item"); }, locked},
        {"writing a new item", [&] { keychain->write(Data{3}, "app.velmora.new"); }, locked},
        {"updating an item", [&] { keychain->update(Data{3}, "app.velmora.item"); }, locked},
        {"deleting an item", [&] { keychain->deleteItem("app.velmora.item"); }, locked},
        {"deleting an item never stored", [&] { keychain->deleteItem("app.velmora.absent"); }, locked},
        {"removing the device", [&] { store.setDevice(std::nullopt); }, locked},
    };
    for (const auto& row : calls) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "a locked keyring must be an error";
        } catch (const Keychain::Error& error) {
            EXPECT_EQ(error.value(), row.status) << error.description();
        }
    }
    EXPECT_TRUE(keychain->exists("app.velmora.item"));
    EXPECT_FALSE(keychain->exists("app.velmora.absent"));
    EXPECT_EQ(unlocks.count(), 1);

    daemon.restartUnlocked();
    EXPECT_EQ(keychain->data("app.velmora.item"), Data({1, 2}));
    EXPECT_EQ(keychain->data("app.velmora.new"), std::nullopt);
    EXPECT_EQ(store.device(), Testing::sampleDevice());
    EXPECT_EQ(store.databaseStorageKey(), Data(32, 7));
    keychain->deleteItem("app.velmora.item");
    store.setDevice(std::nullopt);
}

// A daemon that leaves the bus and a new one that serves the same keyring: the running process goes on with
// the new one instead of failing at every call.
TEST(KeyringRestarted, TheProcessGoesOnWithTheNewDaemon) {
    testing::KeyringDaemon daemon;
    auto keychain = Keychain::make("app.velmora.shared", "group.keyring-restarted", false,
                                   KeychainBackend::secretService());
    keychain->write(Data{4}, "app.velmora.item");
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        daemon.restartUnlocked();
        EXPECT_EQ(keychain->data("app.velmora.item"), Data{4});
        keychain->write(Data{5}, "app.velmora.item");
        EXPECT_EQ(keychain->data("app.velmora.item"), Data{5});
        keychain->write(Data{4}, "app.velmora.item");
    }
    keychain->deleteItem("app.velmora.item");
    EXPECT_FALSE(keychain->exists("app.velmora.item"));
}

// Runs under with-keyring --without-daemon: a session bus without any Secret Service.
TEST(NoSecretService, EveryCallFailsAndNothingReadsAsAbsent) {
    auto keychain = Keychain::make("app.velmora.shared", "group.keyring-test", false, KeychainBackend::secretService());
    EXPECT_FALSE(keychain->exists("app.velmora.item"));
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { keychain->data("app.velmora.item"); },
             [&] { keychain->deleteItem("app.velmora.item"); },
             [&] { keychain->write(Data{1}, "app.velmora.item"); },
         }) {
        try {
            call();
            ADD_FAILURE() << "a missing Secret Service must be an error";
        } catch (const Keychain::Error& error) {
            EXPECT_EQ(error.value(), KeychainStatus::notAvailable) << error.description();
        }
    }
    auto store = SecureStore::keychain("app.velmora.shared", "group.keyring-test");
    EXPECT_THROW(store.device(), Keychain::Error);
    EXPECT_THROW(store.presentedFeatures(), Keychain::Error);
    EXPECT_THROW(store.databaseStorageKey(), Keychain::Error);
}

}  // namespace
}  // namespace quoril::LocalEnvironment
