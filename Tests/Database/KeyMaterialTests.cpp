#include "Base64URL/Base64URL.hpp"
#include "Database/Tables/CurrentUserTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

#include <atomic>
#include <thread>

namespace quoril::Database {
namespace {

using namespace testing;
using LocalEnvironment::Keychain;
using LocalEnvironment::SecureStore;
using SQLite::SQLiteValue;

Models::CurrentDevice sampleDevice(Data sealingPrivateKey = Data(32, 0x21), Data signingPrivateKey = Data(64, 0x42)) {
    return Models::CurrentDevice{id("ZGV2aWNl"),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Data(32, 0x01), std::move(sealingPrivateKey)),
                                 Models::KeyPair(Data(32, 0x02), std::move(signingPrivateKey)),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 "INVITE"};
}

Models::CurrentAccount sampleAccount(std::int64_t generation = 1) {
    return Models::CurrentAccount{
        .id = id("YWNjb3VudA"),
        .activityOffset = 0,
        .name = "Ada",
        .salt = std::nullopt,
        .shareCode = std::nullopt,
        .sealingKeyPair = Models::KeyPair(Data(32, 0x03), Data(32, 0x33)),
        .signingKeyPair = Models::KeyPair(Data(32, 0x04), Data(64, 0x44)),
        .metadata = Models::AccountMetadata::empty(),
        .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
        .devices = {},
        .emails = {},
        .generation = generation,
        .createdAt = date(1'700'000'000'000'000),
        .updatedAt = date(1'700'000'000'000'000),
        .timelineID = std::nullopt,
        .compareBase = std::nullopt,
    };
}

// One place where key material rests: how it is written through the table code, where its stored bytes
// are, and how the key is read back through the table code.
struct Location {
    std::string name;
    Data plain;
    std::function<void(DatabaseProtocol&)> write;
    std::function<Data(DatabaseProtocol&)> stored;
    std::function<void(DatabaseProtocol&, const Data&)> store;
    std::function<Data(DatabaseProtocol&)> readBack;
};

// A key inside the current user's JSON, stored as base64url text.
Location currentUserMember(std::string name, std::string column, std::string path, Data plain,
                           std::function<Data(const Models::CurrentUser&)> key) {
    auto select = "SELECT json_extract(" + column + ", '" + path + "') AS value FROM current_user;";
    auto update = "UPDATE current_user SET " + column + " = json_set(" + column + ", '" + path + "', :value);";
    return Location{
        std::move(name),
        std::move(plain),
        [](DatabaseProtocol& database) {
            CurrentUserTable::createTableAndIndexes(database);
            CurrentUserTable::insert(Models::CurrentUser::account(sampleAccount(), sampleDevice()), database);
        },
        [select](DatabaseProtocol& database) {
            return *base64URLDecoded(SQLite::value<std::string>(database.read(select).front(), "value"));
        },
        [update](DatabaseProtocol& database, const Data& bytes) {
            database.write(update, {{"value", SQLiteValue::text(base64URLEncodedString(bytes))}});
        },
        [key](DatabaseProtocol& database) { return key(*CurrentUserTable::get(database)); },
    };
}

// A blob column of key material, through the column helpers.
Location blobColumn(std::string table, std::string column, Data plain) {
    return Location{
        table + "." + column,
        plain,
        [table, column, plain](DatabaseProtocol& database) {
            database.execute("CREATE TABLE " + table + " (id TEXT PRIMARY KEY, " + column + " BLOB);");
            database.write("INSERT INTO " + table + " (id, " + column + ") VALUES ('a', :key);",
                           {{"key", KeyMaterial::sealedArgument(plain)}});
        },
        [table, column](DatabaseProtocol& database) {
            return SQLite::value<Data>(database.read("SELECT " + column + " FROM " + table + ";").front(), column);
        },
        [table, column](DatabaseProtocol& database, const Data& bytes) {
            database.write("UPDATE " + table + " SET " + column + " = :key;", {{"key", SQLiteValue::data(bytes)}});
        },
        [table, column](DatabaseProtocol& database) {
            return KeyMaterial::openedColumn(database.read("SELECT " + column + " FROM " + table + ";").front(),
                                             column);
        },
    };
}

// A key column of a record table, written and read back through the table's own code.
Location tableColumn(std::string table, std::string column, Data plain, std::function<void(DatabaseProtocol&)> write,
                     std::function<Data(DatabaseProtocol&)> readBack) {
    return Location{
        table + "." + column,
        std::move(plain),
        std::move(write),
        [table, column](DatabaseProtocol& database) {
            return SQLite::value<Data>(database.read("SELECT " + column + " FROM " + table + ";").front(), column);
        },
        [table, column](DatabaseProtocol& database, const Data& bytes) {
            database.write("UPDATE " + table + " SET " + column + " = :key;", {{"key", SQLiteValue::data(bytes)}});
        },
        std::move(readBack),
    };
}

Models::TimelineLink sampleLink() {
    return Models::TimelineLink{id("bGluaw"), id("dGwx"), 1, Data(32, 0x61), Models::KeyPair(Data(32, 0x62), Data(32, 0x63)),
                                Models::TimelineLinkMetadata::empty(), Models::TimelineLinkEncryptedMetadata::empty(),
                                false, true, std::nullopt, std::nullopt, 1};
}

std::vector<Location> locations() {
    const auto item = Models::Item{id("aXRlbQ"), id("ZGV2aWNl"), std::nullopt, 1, Data(32, 0x66),
                                   Models::ItemEncryptedMetadata::empty(), date(0), std::nullopt, std::nullopt,
                                   std::nullopt, 1};
    const auto keyPair = Models::SpaceKeyPair{id("cGFpcg"), id("c3BhY2U"), 1, Data(32, 0x70), Data(32, 0x71)};
    auto writeLink = [](DatabaseProtocol& database) {
        TimelineLinkTable::createTableAndIndexes(database);
        TimelineLinkTable::insert(sampleLink(), database);
    };
    return {
        currentUserMember("device sealing key", "device", "$.sealing_key_pair.private_key", Data(32, 0x21),
                          [](const auto& user) { return user.device().sealingKeyPair.privateKey; }),
        currentUserMember("device signing key", "device", "$.signing_key_pair.private_key", Data(64, 0x42),
                          [](const auto& user) { return user.device().signingKeyPair.privateKey; }),
        currentUserMember("account sealing key", "account", "$.sealing_key_pair.private_key", Data(32, 0x33),
                          [](const auto& user) { return user.account()->sealingKeyPair.privateKey; }),
        currentUserMember("account signing key", "account", "$.signing_key_pair.private_key", Data(64, 0x44),
                          [](const auto& user) { return user.account()->signingKeyPair.privateKey; }),
        blobColumn("attachments", "key", Data(32, 0x55)),
        tableColumn("items", "key", item.key,
                    [item](DatabaseProtocol& database) {
                        ItemTable::createTableAndIndexes(database);
                        ItemTable::insert(item, database);
                    },
                    [item](DatabaseProtocol& database) { return ItemTable::getForID(item.id, database)->key; }),
        tableColumn("space_key_pairs", "private_key", keyPair.privateKey,
                    [keyPair](DatabaseProtocol& database) {
                        SpaceKeyPairTable::createTableAndIndexes(database);
                        SpaceKeyPairTable::insert(keyPair, database);
                    },
                    [keyPair](DatabaseProtocol& database) {
                        return SpaceKeyPairTable::getForID(keyPair.id, database)->privateKey;
                    }),
        tableColumn("timeline_links", "symmetric_key", sampleLink().symmetricKey, writeLink,
                    [](DatabaseProtocol& database) {
                        return TimelineLinkTable::getForID(sampleLink().id, database)->symmetricKey;
                    }),
        tableColumn("timeline_links", "private_key", sampleLink().keyPair.privateKey, writeLink,
                    [](DatabaseProtocol& database) {
                        return TimelineLinkTable::getForID(sampleLink().id, database)->keyPair.privateKey;
                    }),
    };
}

class KeyMaterialTests : public DatabaseFixture {
protected:
    // The bytes sealed under a different device's storage key, this device's key loaded again after.
    Data sealedUnderAnotherKey(const Data& plain) {
        auto other = SecureStore::inMemory();
        other.addDatabaseStorageKey(Data(32, 0x99));
        KeyMaterial::unloadStorageKey();
        KeyMaterial::loadStorageKey(*database, directory.path(), other);
        auto sealed = KeyMaterial::seal(plain);
        KeyMaterial::loadStorageKey(*database, directory.path(), store);
        return sealed;
    }
};

bool failsUnopenable(const std::function<void()>& body) {
    try {
        body();
    } catch (const KeyMaterial::Error& error) {
        return error.errorCase() == KeyMaterial::ErrorCase::unopenable;
    } catch (...) {
    }
    return false;
}

TEST_F(KeyMaterialTests, EveryLocationSealsAtRestOpensOnReadAndRefusesForeignOrDamagedValues) {
    for (const auto& location : locations()) {
        SCOPED_TRACE(location.name);
        auto own = Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
        auto& handle = *own;
        location.write(handle);

        auto stored = location.stored(handle);
        EXPECT_NE(stored, location.plain);
        ASSERT_GT(stored.size(), 4u);
        EXPECT_TRUE(std::equal(KeyMaterial::magic.begin(), KeyMaterial::magic.end(), stored.begin()));
        EXPECT_EQ(location.readBack(handle), location.plain);
        EXPECT_TRUE(KeyMaterial::holdsSealedValues(handle));

        auto flipped = stored;
        flipped.back() ^= 0x01;
        location.store(handle, flipped);
        EXPECT_TRUE(failsUnopenable([&] { location.readBack(handle); })) << "a damaged value is never read as plain";

        location.store(handle, sealedUnderAnotherKey(location.plain));
        EXPECT_TRUE(failsUnopenable([&] { location.readBack(handle); }));

        // Neither sealed nor a plain key's size: a damaged magic, a value cut short, a stray byte.
        auto unmarked = stored;
        unmarked.front() ^= 0x01;
        const Data cut(stored.begin(), stored.begin() + 40);
        for (const auto& damaged : {unmarked, cut, Data(1, 0x01)}) {
            location.store(handle, damaged);
            EXPECT_TRUE(failsUnopenable([&] { location.readBack(handle); })) << damaged.size() << " bytes";
        }

        for (std::size_t size : {32u, 64u}) {
            Data plain(size, 0x7e);
            std::copy(KeyMaterial::magic.begin(), KeyMaterial::magic.end(), plain.begin());
            location.store(handle, plain);
            EXPECT_EQ(location.readBack(handle), plain) << "a key written before sealing reads as itself";
        }
    }
}

TEST_F(KeyMaterialTests, AKeyIsCreatedOnceAndReusedByTheNextLoad) {
    auto key = store.databaseStorageKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    auto sealed = KeyMaterial::seal(Data(32, 1));

    KeyMaterial::unloadStorageKey();
    EXPECT_FALSE(KeyMaterial::isStorageKeyLoaded());
    try {
        KeyMaterial::seal(Data(32, 1));
        ADD_FAILURE() << "sealing needs a loaded key";
    } catch (const KeyMaterial::Error& error) {
        EXPECT_EQ(error.errorCase(), KeyMaterial::ErrorCase::storageKeyNotLoaded);
    }
    EXPECT_EQ(KeyMaterial::open(Data(32, 1)), Data(32, 1)) << "plain keys need no key";
    EXPECT_EQ(KeyMaterial::open(Data(64, 1)), Data(64, 1));

    KeyMaterial::loadStorageKey(*database, directory.path(), store);
    EXPECT_EQ(store.databaseStorageKey(), key);
    EXPECT_EQ(KeyMaterial::open(sealed), Data(32, 1));
}

TEST_F(KeyMaterialTests, AnEmptyKeyIsRefusedBeforeAnythingIsStored) {
    auto item = Models::Item{id("aXRlbQ"), id("ZGV2aWNl"), std::nullopt, 1, Data(), Models::ItemEncryptedMetadata::empty(),
                             date(0), std::nullopt, std::nullopt, std::nullopt, 1};
    ItemTable::createTableAndIndexes(*database);
    try {
        ItemTable::insert(item, *database);
        ADD_FAILURE() << "an empty key was stored";
    } catch (const KeyMaterial::Error& error) {
        EXPECT_EQ(error.errorCase(), KeyMaterial::ErrorCase::emptySecret);
    }
    EXPECT_TRUE(database->read("SELECT id FROM items;").empty());
}

TEST_F(KeyMaterialTests, NoKeyIsCreatedBesideSealedValuesOrWhenTheStoreFails) {
    CurrentUserTable::createTableAndIndexes(*database);
    CurrentUserTable::insert(Models::CurrentUser::device(sampleDevice()), *database);
    KeyMaterial::unloadStorageKey();

    auto empty = SecureStore::inMemory();
    int adds = 0;
    empty.addDatabaseStorageKey = [&adds](const Data&) { ++adds; };
    try {
        KeyMaterial::loadStorageKey(*database, directory.path(), empty);
        ADD_FAILURE() << "a new key would orphan the sealed ones";
    } catch (const KeyMaterial::Error& error) {
        EXPECT_EQ(error.errorCase(), KeyMaterial::ErrorCase::storageKeyMissing);
    }

    auto failing = SecureStore::inMemory();
    failing.databaseStorageKey = []() -> std::optional<Data> {
        throw Keychain::Error(LocalEnvironment::KeychainStatus::interactionNotAllowed,
                              Keychain::Error::Operation::copyMatching, "app.velmora.database-storage-key", "locked");
    };
    failing.addDatabaseStorageKey = empty.addDatabaseStorageKey;
    auto fresh = Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
    EXPECT_THROW(KeyMaterial::loadStorageKey(*fresh, directory.path(), failing), Keychain::Error);
    EXPECT_EQ(adds, 0);
    EXPECT_FALSE(KeyMaterial::isStorageKeyLoaded());

    auto wrongSize = SecureStore::inMemory();
    wrongSize.addDatabaseStorageKey(Data(16, 1));
    EXPECT_THROW(KeyMaterial::loadStorageKey(*fresh, directory.path(), wrongSize), KeyMaterial::Error);
    EXPECT_THROW(KeyMaterial::loadStorageKey(*fresh, directory.path() / "missing", SecureStore::inMemory()),
                 KeyMaterial::Error)
        << "without the directory lock no key is created";
}

TEST_F(KeyMaterialTests, ConcurrentFirstLoadsCreateOneKey) {
    KeyMaterial::unloadStorageKey();
    auto shared = SecureStore::inMemory();
    std::atomic<int> adds = 0;
    auto add = shared.addDatabaseStorageKey;
    shared.addDatabaseStorageKey = [&adds, add](const Data& key) {
        ++adds;
        add(key);
    };
    quoril::testing::TemporaryDirectory lockDirectory;
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&] {
            auto own = Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
            KeyMaterial::loadStorageKey(*own, lockDirectory.path(), shared);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(adds.load(), 1);
    EXPECT_TRUE(KeyMaterial::isStorageKeyLoaded());
}

// Runs only under with-keyring: the key lives in a real Secret Service.
TEST(KeyringStorageKey, CreatedInTheSecretServiceAndReusedByTheNextProcess) {
    quoril::testing::TemporaryDirectory directory;
    auto database = Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
    auto store = SecureStore::keychain("app.velmora.shared", "group.keyring-database");
    KeyMaterial::loadStorageKey(*database, directory.path(), store);
    CurrentUserTable::createTableAndIndexes(*database);
    CurrentUserTable::insert(Models::CurrentUser::device(sampleDevice()), *database);
    KeyMaterial::unloadStorageKey();

    auto again = SecureStore::keychain("app.velmora.shared", "group.keyring-database");
    KeyMaterial::loadStorageKey(*database, directory.path(), again);
    EXPECT_EQ(CurrentUserTable::get(*database), Models::CurrentUser::device(sampleDevice()));
    EXPECT_EQ(again.databaseStorageKey()->size(), 32u);
    KeyMaterial::unloadStorageKey();
}

}  // namespace
}  // namespace quoril::Database
