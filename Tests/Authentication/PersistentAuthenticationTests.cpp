#include "Authentication/Authentication.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Authentication/AccountMetadataFile.hpp"
#include "Authentication/PlaceholderKeys.hpp"
#include "Authentication/StoredUserError.hpp"
#include "Authentication/StoredUserMirror.hpp"
#include "AuthenticationRecords.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Tables/CurrentUserTable.hpp"
#include "Database/Tables/UsageData.hpp"
#include "LocalEnvironment/Keychain.hpp"
#include "LocalEnvironment/KeyringDaemon.hpp"
#include "Platform/Async/Sync.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

namespace quoril::Authentication {
namespace {

using namespace Testing;
using namespace std::chrono_literals;
using Database::CurrentUserTable;
using LocalEnvironment::Keychain;
namespace KeychainStatus = LocalEnvironment::KeychainStatus;
using LocalEnvironment::SecureStore;
using Models::AccountEncryptedMetadata;
using Models::KeyPairs;
using quoril::testing::fileContents;
using quoril::testing::outcomeOf;

Keychain::Error lockedCollection(Keychain::Error::Operation operation, std::string item) {
    return Keychain::Error(KeychainStatus::interactionNotAllowed, operation, std::move(item), "");
}

AccountEncryptedMetadata secretMetadata() {
    auto metadata = AccountEncryptedMetadata::empty();
    metadata.setCustomSystemPrompt("be brief, token sk-secret-123");
    return metadata;
}

CurrentAccount accountWithSecrets(std::int64_t generation = 42) {
    auto stored = account(generation);
    stored.encryptedMetadata = secretMetadata();
    return stored;
}

std::int64_t counter(Database::Database& database, const std::string& member) {
    auto rows = database.read("SELECT json_extract(data, '$." + member + "') AS n FROM usage_data;");
    if (rows.empty()) return 0;
    return rows.front().at("n").int64Value().value_or(0);
}

// A persistent client over an in-memory secure store and database and a container in a temporary folder,
// with the storage key loaded; `start()` builds a client as a process start does.
class PersistentAuthentication : public Database::testing::DatabaseFixture {
protected:
    PersistentAuthentication() {
        CurrentUserTable::createTableAndIndexes(*database);
        Database::UsageData::createTableAndIndexes(*database);
    }

    Authentication start() { return Authentication::persistent(database, fileSystem, store, queue); }
    // Waits until the mirror has written everything sent so far.
    void flushMirror() {
        sync(queue, [] {});
    }
    std::optional<CurrentUser> mirrored() { return CurrentUserTable::get(*database); }
    std::int64_t missingForDevice() { return counter(*database, "metrics_missing_key_pairs_for_device_count"); }
    std::int64_t missingForAccount() { return counter(*database, "metrics_missing_key_pairs_for_account_count"); }
    std::filesystem::path accountFile(const CurrentAccount& stored) {
        return fileSystem.urlForCurrentAccount(stored.id.base64URLEncodedString()).path();
    }

    quoril::testing::TemporaryDirectory container;
    FileSystem fileSystem{container.path()};
    std::shared_ptr<Executor> queue = makeSerialQueue("authentication-test", globalPool());
    LogCapture log;
};

// The start-up over what the secure store holds: the user, the database row, the counters and the key
// pairs stored afterwards. A second start counts nothing more.
TEST_F(PersistentAuthentication, StartUpComposesTheStoredPiecesAndChecksTheKeyPairs) {
    auto placeholderAccount = account();
    placeholderAccount.signingKeyPair.privateKey = placeholderPrivateKey();
    const struct Case {
        const char* name;
        std::optional<CurrentAccount> account;
        std::optional<CurrentDevice> device;
        bool deviceKeyPairs;
        OptionalUser user;
        std::int64_t missingForDevice, missingForAccount;
        bool accountKeyPairsWritten;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, std::nullopt, 0, 0, false},
        {"an account without a device", account(), std::nullopt, false, std::nullopt, 0, 0, false},
        {"a device without its key pairs", std::nullopt, device(), false, CurrentUser::device(device()), 1, 0, false},
        {"a device with its key pairs", std::nullopt, device(), true, CurrentUser::device(device()), 0, 0, false},
        {"an account user without device key pairs", account(), device(), false,
         CurrentUser::account(account(), device()), 0, 1, true},
        {"an account user with device key pairs", account(), device(), true, CurrentUser::account(account(), device()),
         0, 0, false},
        {"an account with a placeholder key", placeholderAccount, device(), false,
         CurrentUser::account(placeholderAccount, device()), 0, 1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        store = SecureStore::inMemory();
        database->write("DELETE FROM usage_data;");
        CurrentUserTable::deleteUser(*database);
        // A row that only a start without a device removes.
        if (!row.user) storeUserInDatabase(*database, CurrentUser::device(device("b3RoZXI")));
        store.setAccount(row.account);
        store.setDevice(row.device);
        if (row.deviceKeyPairs) store.setDeviceKeyPairs(keyPairs(90));

        auto client = start();
        EXPECT_EQ(client.currentUser(), row.user);
        const auto expectedRow = row.user ? std::optional(withPlaceholderKeys(*row.user)) : std::nullopt;
        EXPECT_EQ(mirrored(), expectedRow);
        EXPECT_EQ(missingForDevice(), row.missingForDevice);
        EXPECT_EQ(missingForAccount(), row.missingForAccount);
        EXPECT_EQ(store.accountKeyPairs(),
                  row.accountKeyPairsWritten ? std::optional(KeyPairs::of(*row.account)) : std::nullopt);
        if (row.device && !row.deviceKeyPairs) {
            EXPECT_EQ(store.deviceKeyPairs(), KeyPairs::of(*row.device));
        }
        flushMirror();
        EXPECT_EQ(mirrored(), expectedRow);

        start();
        EXPECT_EQ(missingForDevice() + missingForAccount(), row.missingForDevice + row.missingForAccount);
    }
}

// A store that fails (a locked collection) is no "nobody": nothing is cleared, the row stays, the failure is
// logged with its status, and the next successful update goes on from the stored pieces.
TEST_F(PersistentAuthentication, AFailingStoreAtStartUpChangesNothing) {
    for (bool failingAccount : {true, false}) {
        SCOPED_TRACE(failingAccount ? "the account fails" : "the device fails");
        store = SecureStore::inMemory();
        store.setAccount(account());
        store.setDevice(device());
        store.setAccountKeyPairs(keyPairs(9));
        CurrentUserTable::deleteUser(*database);
        storeUserInDatabase(*database, CurrentUser::account(account(), device()));
        auto failing = store;
        if (failingAccount) {
            failing.account = []() -> std::optional<CurrentAccount> {
                throw lockedCollection(Keychain::Error::Operation::copyMatching, "app.velmora.account");
            };
        } else {
            failing.device = []() -> std::optional<CurrentDevice> {
                throw lockedCollection(Keychain::Error::Operation::copyMatching, "app.velmora.current-device");
            };
        }

        auto client = Authentication::persistent(database, fileSystem, failing, queue);
        EXPECT_EQ(client.currentUser(), std::nullopt);
        flushMirror();
        EXPECT_EQ(mirrored(), withPlaceholderKeys(CurrentUser::account(account(), device())));
        EXPECT_EQ(store.account(), account());
        EXPECT_EQ(store.device(), device());
        EXPECT_EQ(store.accountKeyPairs(), keyPairs(9));
        EXPECT_EQ(missingForDevice() + missingForAccount(), 0);
        EXPECT_TRUE(log.contains(failingAccount ? "set initial account: error=" : "set initial device: error="));
        EXPECT_TRUE(log.contains("(status -25308)"));
    }
}

TEST_F(PersistentAuthentication, AnAccountWaitsForNoDeviceAcrossStarts) {
    store.setAccount(account());
    auto client = start();
    EXPECT_EQ(client.currentUser(), std::nullopt);
    client.setCurrentDevice(device());
    EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
    EXPECT_EQ(start().currentUser(), CurrentUser::account(account(), device()));

    // Removing the device keeps the account stored: with a device again, the account user returns.
    client.setCurrentDevice(std::nullopt);
    EXPECT_EQ(store.account(), account());
    EXPECT_EQ(store.device(), std::nullopt);
    EXPECT_EQ(store.deviceKeyPairs(), std::nullopt);
    store.setDevice(device());
    EXPECT_EQ(start().currentUser(), CurrentUser::account(account(), device()));
}

TEST_F(PersistentAuthentication, AnAccountUpdateStartsFromTheStoreAndSealsTheMetadataFile) {
    store.setAccount(account(41));
    AccountMetadataFile::write(fileSystem, account().id, secretMetadata());
    auto client = start();
    ASSERT_EQ(client.currentUser(), std::nullopt);

    std::optional<CurrentAccount> received;
    const auto previousMask = ::umask(0);
    client.updateCurrentAccount([&](std::optional<CurrentAccount> stored) {
        received = stored;
        return accountWithSecrets(42);
    });
    ::umask(previousMask);
    // The transform sees the stored account with its file merged, although nobody is signed in here.
    EXPECT_EQ(received, accountWithSecrets(41));
    EXPECT_EQ(store.account()->encryptedMetadata, AccountEncryptedMetadata::empty());
    EXPECT_EQ(store.accountKeyPairs(), KeyPairs::of(account()));

    const auto file = accountFile(account());
    auto bytes = fileContents(file);
    EXPECT_TRUE(Database::KeyMaterial::isSealed(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("sk-secret"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), secretMetadata());

    // A device joins the account that waited, and the next start reads the metadata back from the file.
    client.setCurrentDevice(device());
    EXPECT_EQ(client.currentUser(), CurrentUser::account(accountWithSecrets(42), device()));
    EXPECT_EQ(start().currentUser(), CurrentUser::account(accountWithSecrets(42), device()));
    // Without the file the account is used as the store holds it.
    std::filesystem::remove(file);
    EXPECT_EQ(start().currentAccount(), account(42));
}

TEST_F(PersistentAuthentication, TheMetadataFileReadsPlainFilesAndIsReplacedWhole) {
    const auto file = accountFile(account());
    // A file written before sealing.
    fileSystem.createDirectoryForCurrentAccount(account().id.base64URLEncodedString());
    fileSystem.writeText(secretMetadata().toJSON().encode(),
                         fileSystem.urlForCurrentAccount(account().id.base64URLEncodedString()));
    EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), secretMetadata());

    // Documents of every size up to the one whose sealed form is a plain key's size read back.
    for (std::size_t length = 0; length < 40; ++length) {
        auto metadata = AccountEncryptedMetadata::empty();
        metadata.setCustomSystemPrompt(std::string(length, 'p'));
        AccountMetadataFile::write(fileSystem, account().id, metadata);
        ASSERT_EQ(AccountMetadataFile::read(fileSystem, account().id), metadata) << length;
    }

    // A write that cannot seal leaves the earlier file whole, and no temporary file beside it.
    AccountMetadataFile::write(fileSystem, account().id, secretMetadata());
    const auto before = fileContents(file);
    Database::KeyMaterial::unloadStorageKey();
    EXPECT_THROW(AccountMetadataFile::write(fileSystem, account().id, AccountEncryptedMetadata::empty()),
                 Database::KeyMaterial::Error);
    // Unopened, a sealed file is not "missing": reading it fails rather than letting a write replace it.
    EXPECT_THROW(AccountMetadataFile::read(fileSystem, account().id), Database::KeyMaterial::Error);
    Database::KeyMaterial::loadStorageKey(*database, directory.path(), store);
    EXPECT_EQ(fileContents(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // Only a missing file, or a missing folder above it, reads as nothing.
    std::filesystem::remove(file);
    EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), std::nullopt);
    std::filesystem::remove_all(fileSystem.accountsDirectory().path());
    EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), std::nullopt);
}

// A metadata file that is there but does not read is no "no metadata": start-up logs it and uses the account
// as stored, a routine update refuses and leaves the file as it is, and an explicit sign-in moves it aside
// before writing the new one. Links are never followed, for the file or its folders.
TEST_F(PersistentAuthentication, ADamagedMetadataFileIsKeptAndRoutineUpdatesRefuse) {
    const auto id = account().id.base64URLEncodedString();
    const auto file = accountFile(account());
    const auto folder = file.parent_path();
    quoril::testing::TemporaryDirectory elsewhere;
    const auto sealedWith = [&](const std::filesystem::path& directoryOfKey) {
        std::filesystem::create_directories(directoryOfKey);
        Database::KeyMaterial::unloadStorageKey();
        auto otherStore = SecureStore::inMemory();
        auto otherDatabase = Database::Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
        Database::KeyMaterial::loadStorageKey(*otherDatabase, directoryOfKey, otherStore);
        std::filesystem::remove(file);
        AccountMetadataFile::write(fileSystem, account().id, secretMetadata());
        auto bytes = fileContents(file);
        Database::KeyMaterial::unloadStorageKey();
        Database::KeyMaterial::loadStorageKey(*database, directory.path(), store);
        return bytes;
    };
    const struct Case {
        const char* name;
        std::function<void()> damage;
        const char* error;
        bool folderMovedAside;
    } cases[] = {
        {"truncated", [&] { std::filesystem::resize_file(file, std::filesystem::file_size(file) - 10); }, "doesNotOpen",
         false},
        {"one byte flipped",
         [&] {
             auto bytes = fileContents(file);
             bytes[bytes.size() / 2] ^= 1;
             fileSystem.writeData(bytes, fileSystem.urlForCurrentAccount(id));
         },
         "doesNotOpen", false},
        {"sealed under another key",
         [&] {
             auto bytes = sealedWith(elsewhere.path() / "database");
             fileSystem.writeData(bytes, fileSystem.urlForCurrentAccount(id));
         },
         "doesNotOpen", false},
        {"plain text that is not the metadata",
         [&] { fileSystem.writeText("{\"unexpected\": [", fileSystem.urlForCurrentAccount(id)); }, "doesNotDecode",
         false},
        {"a link to a sound file",
         [&] {
             std::filesystem::rename(file, elsewhere.path() / "sound");
             std::filesystem::create_symlink(elsewhere.path() / "sound", file);
         },
         "symbolicLink", false},
        {"a folder in its place",
         [&] {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "notARegularFile", false},
        {"a pipe in its place",
         [&] {
             std::filesystem::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "notARegularFile", false},
        {"its folder a link to a sound one",
         [&] {
             std::filesystem::rename(folder, elsewhere.path() / "folder");
             std::filesystem::create_directory_symlink(elsewhere.path() / "folder", folder);
         },
         "symbolicLink", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(fileSystem.accountsDirectory().path());
        std::filesystem::remove_all(elsewhere.path());
        std::filesystem::create_directory(elsewhere.path());
        store.setAccount(account(41));
        store.setDevice(device());
        AccountMetadataFile::write(fileSystem, account().id, secretMetadata());
        row.damage();
        const auto damagedPath = row.folderMovedAside ? folder : file;
        const auto damagedStatus = std::filesystem::symlink_status(damagedPath).type();
        const auto damagedBytes = std::filesystem::is_regular_file(damagedPath) ? fileContents(damagedPath) : Data();

        LogCapture rowLog;
        auto client = start();
        EXPECT_EQ(client.currentUser(), CurrentUser::account(account(41), device()));
        EXPECT_TRUE(rowLog.contains("read account metadata: error="));
        EXPECT_TRUE(rowLog.contains(row.error));

        EXPECT_THROW(client.addDevicesToAccount({}), AccountMetadataFile::Error);
        EXPECT_THROW(client.updateCurrentAccount([](std::optional<CurrentAccount> stored) { return stored; }),
                     AccountMetadataFile::Error);
        EXPECT_EQ(std::filesystem::symlink_status(damagedPath).type(), damagedStatus);
        if (std::filesystem::is_regular_file(damagedPath)) {
            EXPECT_EQ(fileContents(damagedPath), damagedBytes);
        }
        EXPECT_EQ(store.account(), account(41));

        // An explicit sign-in replaces the metadata: the damaged entry is moved aside, not overwritten.
        client.setCurrentAccount(accountWithSecrets(43));
        EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), secretMetadata());
        EXPECT_EQ(client.currentAccount(), accountWithSecrets(43));
        const auto aside = damagedPath.parent_path() / (damagedPath.filename().string() + ".damaged-1");
        EXPECT_EQ(std::filesystem::symlink_status(aside).type(), damagedStatus);
        if (std::filesystem::is_regular_file(aside)) {
            EXPECT_EQ(fileContents(aside), damagedBytes);
        }
        // Nothing was written through a link.
        EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "folder" / (id + ".damaged-1")));
        if (row.folderMovedAside) {
            EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), secretMetadata());
        }
    }
}

TEST_F(PersistentAuthentication, SigningOutOfTheAccountRemovesEveryAccountsFile) {
    store.setDevice(device());
    auto client = start();
    client.setCurrentAccount(accountWithSecrets());
    AccountMetadataFile::write(fileSystem, Identifier::fromBase64URLEncoded("b3RoZXI"), secretMetadata());
    client.setCurrentAccount(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fileSystem.accountsDirectory().path()));
    EXPECT_EQ(store.account(), std::nullopt);
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
    EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
}

TEST_F(PersistentAuthentication, KeyPairsWithAPlaceholderAreNeverStored) {
    auto client = start();
    auto withPlaceholder = device();
    withPlaceholder.sealingKeyPair.publicKey = placeholderPublicKey();
    client.setCurrentDevice(withPlaceholder);
    EXPECT_EQ(store.device(), withPlaceholder);
    EXPECT_EQ(store.deviceKeyPairs(), std::nullopt);
    client.setCurrentDevice(device());
    EXPECT_EQ(store.deviceKeyPairs(), KeyPairs::of(device()));

    auto placeholderAccount = account();
    placeholderAccount.signingKeyPair.privateKey = placeholderPrivateKey();
    EXPECT_NO_THROW(client.setCurrentAccount(placeholderAccount));
    EXPECT_EQ(client.currentAccount(), placeholderAccount);
    EXPECT_EQ(store.account(), placeholderAccount);
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
}

TEST_F(PersistentAuthentication, TheMirrorHoldsNoRealKeyAndKeepsOtherUsersRows) {
    auto client = start();
    client.setCurrentUser(account(), device());
    flushMirror();
    auto stored = mirrored();
    ASSERT_TRUE(stored && stored->account());
    for (const auto* pair : {&stored->device().sealingKeyPair, &stored->device().signingKeyPair,
                             &stored->account()->sealingKeyPair, &stored->account()->signingKeyPair}) {
        EXPECT_EQ(*pair, placeholderKeyPair());
    }

    // A row of a newer generation (another process wrote it) stays; so does one of another device at start.
    storeUserInDatabase(*database, CurrentUser::account(account(50), device()));
    client.setCurrentAccount(account(45));
    flushMirror();
    EXPECT_EQ(mirrored()->account()->generation, 50);
    CurrentUserTable::deleteUser(*database);
    storeUserInDatabase(*database, CurrentUser::device(device("b3RoZXI")));
    start();
    flushMirror();
    EXPECT_EQ(mirrored(), withPlaceholderKeys(CurrentUser::device(device("b3RoZXI"))));

    client.removeCurrentUser();
    flushMirror();
    EXPECT_EQ(mirrored(), std::nullopt);
}

// A failed storage step ends the update: the steps done stay done, the user in memory stays, the error is
// logged with the store's status and thrown; the setters that drop errors still leave the log line.
TEST_F(PersistentAuthentication, AFailedUpdateKeepsTheUserAndLogsTheStatus) {
    auto failing = store;
    failing.setAccount = [](const std::optional<CurrentAccount>&) {
        throw lockedCollection(Keychain::Error::Operation::add, "app.velmora.account");
    };
    failing.setDevice = [this](const std::optional<CurrentDevice>& value) {
        if (!value) throw lockedCollection(Keychain::Error::Operation::deleteItem, "app.velmora.current-device");
        store.setDevice(value);
    };
    auto client = Authentication::persistent(database, fileSystem, failing, queue);
    client.setCurrentDevice(device());
    Recorder recorder(client);

    EXPECT_THROW(client.setCurrentAccount(accountWithSecrets()), Keychain::Error);
    EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
    EXPECT_TRUE(std::filesystem::exists(accountFile(account())));  // written before the failing step
    EXPECT_TRUE(log.contains("update account: error=\"add app.velmora.account: -25308 (status -25308)\""));

    EXPECT_NO_THROW(client.removeCurrentUser());
    EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
    EXPECT_TRUE(log.contains("update device: error=\"delete app.velmora.current-device: -25308 (status -25308)\""));
    EXPECT_EQ(recorder.values(), std::vector<OptionalUser>{CurrentUser::device(device())});
}

// A transform that throws ends that update only: the lock is free again and the user unchanged.
TEST_F(PersistentAuthentication, AThrowingTransformLeavesBothClientsUsable) {
    for (auto client : {Authentication::temporary(), start()}) {
        client.setCurrentDevice(device());
        const DeviceTransform failingDevice = [](std::optional<CurrentDevice>) -> std::optional<CurrentDevice> {
            throw std::runtime_error("transform failed");
        };
        const AccountTransform failingAccount = [](std::optional<CurrentAccount>) -> std::optional<CurrentAccount> {
            throw std::runtime_error("transform failed");
        };
        EXPECT_THROW(client.updateCurrentDevice(failingDevice), std::runtime_error);
        EXPECT_THROW(client.updateCurrentAccount(failingAccount), std::runtime_error);
        EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
        client.setCurrentAccount(account());
        EXPECT_EQ(client.currentUser(), CurrentUser::account(account(), device()));
    }
}

TEST_F(PersistentAuthentication, AFailedGenerationWaitCountsAnInconsistentDatabase) {
    const auto generationCount = [&] { return counter(*database, "metrics_account_generation_inconsistency_count"); };
    auto client = start();
    client.setCurrentUser(account(40), device());
    flushMirror();
    auto clock = std::make_shared<VirtualClock>();
    auto wait = [&] {
        return startTask(
            [](Authentication client, std::shared_ptr<Database::Database> database,
               std::shared_ptr<VirtualClock> clock) -> Task<CurrentAccount> {
                auto waiting = client.currentAccount(45, database, 1, clock);
                auto found = co_await std::move(waiting);
                co_return found;
            },
            client, database, clock);
    };

    auto first = wait();
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(1s);
    EXPECT_EQ(outcomeOf(first), "timedOut");
    EXPECT_EQ(generationCount(), 0);

    // Another process stored a newer account that this one has not seen.
    storeUserInDatabase(*database, CurrentUser::account(account(50), device()));
    auto second = wait();
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(1s);
    EXPECT_EQ(outcomeOf(second), "timedOut");
    EXPECT_EQ(generationCount(), 1);
}

TEST_F(PersistentAuthentication, AnUpdateFromASubscriberStopsWithAMessage) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is in builds with assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto client = start();
            auto subscription = client.userPublisher() | sink([client](const OptionalUser& user) {
                                    if (user) client.setCurrentAccount(account());
                                });
            client.setCurrentDevice(device());
        },
        "update of the signed-in user started inside another update on the same thread");
#endif
}

// Runs only under with-keyring: the user kept in a real Secret Service, across starts.
TEST(KeyringAuthentication, TheUserSurvivesARestartAndSigningOutClearsIt) {
    quoril::testing::TemporaryDirectory container, databaseDirectory;
    FileSystem fileSystem(container.path());
    auto store = SecureStore::keychain("app.velmora.shared", "group.authentication-keyring-test");
    auto database = Database::Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
    CurrentUserTable::createTableAndIndexes(*database);
    Database::UsageData::createTableAndIndexes(*database);
    Database::KeyMaterial::loadStorageKey(*database, databaseDirectory.path(), store);
    auto queue = makeSerialQueue("authentication-keyring-test", globalPool());

    auto client = Authentication::persistent(database, fileSystem, store, queue);
    ASSERT_EQ(client.currentUser(), std::nullopt);
    client.setCurrentUser(accountWithSecrets(), device());
    EXPECT_EQ(store.deviceKeyPairs(), KeyPairs::of(device()));
    EXPECT_EQ(store.account()->encryptedMetadata, AccountEncryptedMetadata::empty());

    auto restarted = Authentication::persistent(database, fileSystem, store, queue);
    EXPECT_EQ(restarted.currentUser(), CurrentUser::account(accountWithSecrets(), device()));
    restarted.removeCurrentUser();
    EXPECT_EQ(store.device(), std::nullopt);
    EXPECT_EQ(store.deviceKeyPairs(), std::nullopt);
    EXPECT_EQ(store.account(), std::nullopt);
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
    EXPECT_EQ(Authentication::persistent(database, fileSystem, store, queue).currentUser(), std::nullopt);
    sync(queue, [] {});
    Database::KeyMaterial::unloadStorageKey();
}

// A persistent client over the real Secret Service, with items of its own access group, and the same items
// reached behind the client's back.
class KeyringUser : public ::testing::Test {
protected:
    KeyringUser() {
        CurrentUserTable::createTableAndIndexes(*database);
        Database::UsageData::createTableAndIndexes(*database);
        Database::KeyMaterial::loadStorageKey(*database, databaseDirectory.path(), store);
    }
    ~KeyringUser() override {
        sync(queue, [] {});
        Database::KeyMaterial::unloadStorageKey();
    }

    Authentication start() { return Authentication::persistent(database, fileSystem, store, queue); }
    std::optional<CurrentUser> mirrored() {
        sync(queue, [] {});
        return CurrentUserTable::get(*database);
    }
    static std::string group() {
        return std::string("group.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    quoril::testing::KeyringDaemon daemon;
    quoril::testing::TemporaryDirectory container, databaseDirectory;
    FileSystem fileSystem{container.path()};
    SecureStore store = SecureStore::keychain("app.velmora.shared", group());
    std::shared_ptr<Keychain> items =
        Keychain::make("app.velmora.shared", group(), false, LocalEnvironment::KeychainBackend::secretService());
    std::shared_ptr<Database::Database> database =
        Database::Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
    std::shared_ptr<Executor> queue = makeSerialQueue("authentication-keyring-test", globalPool());
};

template <typename Read>
std::int32_t statusOf(Read read) {
    try {
        read();
    } catch (const Keychain::Error& error) {
        return error.value();
    }
    return KeychainStatus::success;
}

// The keyring loaded locked from disk (the bus started the daemon again): nothing reads as "nobody" and so
// nothing is deleted or created; the user is asked to unlock once for the whole start. When the keyring is
// back, the next operation reads the store again and publishes the user.
TEST_F(KeyringUser, ALockedKeyringChangesNothingAndTheUserReturnsWithTheKeyring) {
    auto first = start();
    first.setCurrentUser(accountWithSecrets(), device());
    const auto storageKey = store.databaseStorageKey();
    const auto row = mirrored();
    ASSERT_TRUE(row && row->account());

    daemon.restartLocked();
    quoril::testing::UnlockRequests unlocks(daemon.bus());
    Database::KeyMaterial::unloadStorageKey();
    EXPECT_THROW(Database::KeyMaterial::loadStorageKey(*database, databaseDirectory.path(), store), Keychain::Error);
    auto client = start();
    EXPECT_EQ(client.currentUser(), std::nullopt);
    EXPECT_THROW(client.addDevicesToAccount({}), Keychain::Error);
    EXPECT_THROW(client.updateCurrentDevice([](std::optional<CurrentDevice> stored) { return stored; }),
                 Keychain::Error);
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { store.account(); }, [&] { store.device(); }, [&] { store.accountKeyPairs(); },
             [&] { store.deviceKeyPairs(); }, [&] { store.databaseStorageKey(); }}) {
        EXPECT_EQ(statusOf(read), KeychainStatus::interactionNotAllowed);
    }
    EXPECT_EQ(unlocks.count(), 1);
    const auto metadataFile = fileSystem.urlForCurrentAccount(account().id.base64URLEncodedString()).path();
    const auto sealedMetadata = fileContents(metadataFile);

    daemon.restartUnlocked();
    EXPECT_EQ(store.databaseStorageKey(), storageKey);
    Database::KeyMaterial::loadStorageKey(*database, databaseDirectory.path(), store);
    EXPECT_EQ(fileContents(metadataFile), sealedMetadata);
    EXPECT_EQ(mirrored(), row);
    client.addDevicesToAccount({});
    EXPECT_EQ(client.currentUser(), CurrentUser::account(accountWithSecrets(), device()));
    EXPECT_EQ(mirrored(), row);
    EXPECT_EQ(store.accountKeyPairs(), KeyPairs::of(account()));
}

// A start that found the keyring locked publishes the user as soon as the keyring is back, unlocked where
// it runs or by a new daemon, without waiting for an operation.
TEST_F(KeyringUser, TheUserAppearsWhenTheKeyringComesBack) {
    auto first = start();
    first.setCurrentUser(accountWithSecrets(), device());
    const struct Case {
        const char* name;
        std::function<void()> bringBack;
    } cases[] = {
        {"unlocked where it runs", [&] { daemon.unlockInPlace(); }},
        {"restarted unlocked", [&] { daemon.restartUnlocked(); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        daemon.restartLocked();
        auto client = start();
        ASSERT_EQ(client.currentUser(), std::nullopt);
        struct Seen {
            std::mutex mutex;
            std::condition_variable changed;
            OptionalUser user;
        };
        auto seen = std::make_shared<Seen>();
        auto subscription = client.userPublisher() | sink([seen](const OptionalUser& user) {
                                std::lock_guard lock(seen->mutex);
                                seen->user = user;
                                seen->changed.notify_all();
                            });
        row.bringBack();
        std::unique_lock lock(seen->mutex);
        seen->changed.wait(lock, [&] { return seen->user.has_value(); });
        EXPECT_EQ(seen->user, CurrentUser::account(accountWithSecrets(), device()));
    }
}

// The account item removed behind the client's back: a routine update fails and deletes nothing; only an
// explicit sign-out removes the account.
TEST_F(KeyringUser, AnAccountRemovedBehindTheClientsBackIsNotSignedOutByAnUpdate) {
    auto client = start();
    client.setCurrentUser(accountWithSecrets(), device());
    items->deleteItem("app.velmora.account");

    EXPECT_THROW(client.addDevicesToAccount({device("b3RoZXI").device()}), StoredUserError);
    EXPECT_THROW(client.updateCurrentAccount([](std::optional<CurrentAccount>) { return std::nullopt; }),
                 StoredUserError);
    EXPECT_EQ(client.currentUser(), CurrentUser::account(accountWithSecrets(), device()));
    EXPECT_EQ(store.accountKeyPairs(), KeyPairs::of(account()));
    EXPECT_EQ(AccountMetadataFile::read(fileSystem, account().id), secretMetadata());

    client.setCurrentAccount(std::nullopt);
    EXPECT_EQ(client.currentUser(), CurrentUser::device(device()));
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fileSystem.accountsDirectory().path()));
}

// An item that no longer decodes fails the routine updates that read it, but an explicit sign-in replaces
// it and a sign-out removes it.
TEST_F(KeyringUser, AnItemThatDoesNotDecodeIsReplacedBySignInAndRemovedBySignOut) {
    auto client = start();
    client.setCurrentUser(accountWithSecrets(), device());
    const Data garbage{'{', '"', 'x'};

    items->write(garbage, "app.velmora.account");
    EXPECT_ANY_THROW(client.addDevicesToAccount({}));
    EXPECT_EQ(start().currentUser(), std::nullopt);
    client.setCurrentAccount(account(50));
    EXPECT_EQ(store.account(), account(50));

    items->write(garbage, "app.velmora.current-device");
    EXPECT_ANY_THROW(store.device());
    client.setCurrentDevice(device());
    EXPECT_EQ(store.device(), device());
    EXPECT_EQ(start().currentUser(), CurrentUser::account(account(50), device()));

    items->write(garbage, "app.velmora.account");
    items->write(garbage, "app.velmora.current-device");
    client.removeCurrentUser();
    EXPECT_EQ(client.currentUser(), std::nullopt);
    EXPECT_FALSE(items->exists("app.velmora.account"));
    EXPECT_FALSE(items->exists("app.velmora.current-device"));
    EXPECT_EQ(start().currentUser(), std::nullopt);
}

}  // namespace
}  // namespace quoril::Authentication
