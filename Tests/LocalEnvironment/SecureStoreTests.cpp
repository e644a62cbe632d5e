#include "LocalEnvironment/SecureStore.hpp"

#include "InMemoryKeychainBackend.hpp"
#include "LocalEnvironment/SecureKey.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "SecureStoreRecords.hpp"

#include <gtest/gtest.h>

namespace quoril::LocalEnvironment {
namespace {

using Testing::InMemoryKeychainBackend;

// The same behaviour from both factories.
class SecureStoreContract : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        store = GetParam() ? SecureStore::keychain("app.velmora.shared", "group.test", backend->backend())
                           : SecureStore::inMemory();
    }
    std::shared_ptr<InMemoryKeychainBackend> backend = InMemoryKeychainBackend::make();
    SecureStore store;
};

TEST_P(SecureStoreContract, NeverWrittenItemsReadAsNothingOrEmpty) {
    EXPECT_EQ(store.device(), std::nullopt);
    EXPECT_EQ(store.deviceKeyPairs(), std::nullopt);
    EXPECT_EQ(store.account(), std::nullopt);
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
    EXPECT_NO_THROW(store.setDevice(std::nullopt));
    EXPECT_EQ(store.crashReportKey(), std::nullopt);
    EXPECT_TRUE(store.presentedWhatsNewVersions().empty());
    EXPECT_TRUE(store.presentedFeatures().empty());
    EXPECT_EQ(store.allowedCalendarIdentifiers(), std::nullopt);
    EXPECT_NO_THROW(store.setCrashReportKey(std::nullopt));
    EXPECT_NO_THROW(store.setAllowedCalendarIdentifiers(std::nullopt));
    EXPECT_NO_THROW(store.removeAllPresentedFeatures());
}

TEST_P(SecureStoreContract, ListsKeepEachTextOnceAndRemoveAllEmpties) {
    store.addPresentedWhatsNewVersion("2.1");
    store.addPresentedWhatsNewVersion("2.0");
    store.addPresentedWhatsNewVersion("2.1");
    EXPECT_EQ(store.presentedWhatsNewVersions(), (std::vector<std::string>{"2.0", "2.1"}));
    EXPECT_TRUE(store.presentedFeatures().empty()) << "the two lists are separate items";
    store.removeAllPresentedWhatsNewVersions();
    EXPECT_TRUE(store.presentedWhatsNewVersions().empty());
}

TEST_P(SecureStoreContract, ValuesRoundTripAndNothingRemoves) {
    store.setCrashReportKey("crash/key+1");
    EXPECT_EQ(store.crashReportKey(), "crash/key+1");
    store.setAllowedCalendarIdentifiers(std::set<std::string>{"b", "a"});
    EXPECT_EQ(store.allowedCalendarIdentifiers(), (std::set<std::string>{"a", "b"}));
    store.setAllowedCalendarIdentifiers(std::set<std::string>{});
    EXPECT_EQ(store.allowedCalendarIdentifiers(), std::set<std::string>{}) << "an empty set is not nothing";
    store.setCrashReportKey(std::nullopt);
    store.setAllowedCalendarIdentifiers(std::nullopt);
    EXPECT_EQ(store.crashReportKey(), std::nullopt);
    EXPECT_EQ(store.allowedCalendarIdentifiers(), std::nullopt);
}

TEST_P(SecureStoreContract, RecordsRoundTripAndNothingRemoves) {
    store.setDevice(Testing::sampleDevice());
    store.setDeviceKeyPairs(Testing::keyPairs(1));
    store.setAccount(Testing::sampleAccount());
    store.setAccountKeyPairs(Testing::keyPairs(20));
    EXPECT_EQ(store.device(), Testing::sampleDevice());
    EXPECT_EQ(store.deviceKeyPairs(), Testing::keyPairs(1));
    EXPECT_EQ(store.account(), Testing::sampleAccount());
    EXPECT_EQ(store.accountKeyPairs(), Testing::keyPairs(20));

    store.setDevice(std::nullopt);
    store.setAccountKeyPairs(std::nullopt);
    EXPECT_EQ(store.device(), std::nullopt);
    EXPECT_EQ(store.accountKeyPairs(), std::nullopt);
    EXPECT_EQ(store.account(), Testing::sampleAccount());
}

TEST_P(SecureStoreContract, AccountKeysRoundTripPerAccount) {
    auto first = Identifier::fromBase64URLEncoded("Zmlyc3Q");
    auto second = Identifier::fromBase64URLEncoded("c2Vjb25k");
    Models::AccountKey key;
    Models::AccountKey older(Data{1, 2, 3}, Models::AccountKeyVersion::zero);
    EXPECT_EQ(store.accountKey(), std::nullopt);
    EXPECT_EQ(store.accountKeyForAccountID(first), std::nullopt);

    store.setAccountKey(key);
    store.setAccountKeyForAccountID(older, first);
    EXPECT_EQ(store.accountKey(), key);
    EXPECT_EQ(store.accountKeyForAccountID(first), older);
    EXPECT_EQ(store.accountKeyForAccountID(second), std::nullopt);

    store.setAccountKeyForAccountID(std::nullopt, first);
    store.setAccountKey(std::nullopt);
    EXPECT_EQ(store.accountKeyForAccountID(first), std::nullopt);
    EXPECT_EQ(store.accountKey(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(BothFactories, SecureStoreContract, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Keychain" : "InMemory"; });

TEST_P(SecureStoreContract, TheDatabaseStorageKeyIsAddedOnceAndNeverReplaced) {
    EXPECT_EQ(store.databaseStorageKey(), std::nullopt);
    Data key(32, 0x5a);
    key[0] = 0x00;
    store.addDatabaseStorageKey(key);
    EXPECT_EQ(store.databaseStorageKey(), key);
    try {
        store.addDatabaseStorageKey(Data(32, 0x01));
        ADD_FAILURE() << "a second key must be refused";
    } catch (const Keychain::Error& error) {
        EXPECT_EQ(error.value(), KeychainStatus::duplicateItem);
    }
    EXPECT_EQ(store.databaseStorageKey(), key);
}

TEST(SecureStoreInMemory, EachStoreIsIndependent) {
    auto first = SecureStore::inMemory();
    auto second = SecureStore::inMemory();
    first.setCrashReportKey("key");
    first.addPresentedFeature("feature");
    EXPECT_EQ(second.crashReportKey(), std::nullopt);
    EXPECT_TRUE(second.presentedFeatures().empty());
}

class SecureStoreKeychain : public ::testing::Test {
protected:
    KeychainItemQuery query(SecureKey key, bool isSynchronized) {
        return {"app.velmora.shared", "group.test", isSynchronized, std::string(rawValue(key))};
    }
    std::shared_ptr<InMemoryKeychainBackend> backend = InMemoryKeychainBackend::make();
    SecureStore store = SecureStore::keychain("app.velmora.shared", "group.test", backend->backend());
};

TEST_F(SecureStoreKeychain, StoredFormsAndTheSynchronizableSplit) {
    store.setCrashReportKey("crash");
    store.addPresentedFeature("a/b");
    store.setAllowedCalendarIdentifiers(std::set<std::string>{"x"});
    auto items = backend->items();
    auto at = [&](SecureKey key, bool isSynchronized) {
        const auto& q = query(key, isSynchronized);
        auto found = items.find({q.accountName, q.accessGroup, q.isSynchronized, q.service});
        return found == items.end() ? std::string("<absent>") : std::string(found->second.value.begin(), found->second.value.end());
    };
    EXPECT_EQ(at(SecureKey::crashReportKey, true), "crash");
    EXPECT_EQ(at(SecureKey::presentedFeatures, false), R"(["a\/b"])");
    EXPECT_EQ(at(SecureKey::allowedCalendarIdentifiers, false), R"(["x"])");
    EXPECT_EQ(at(SecureKey::crashReportKey, false), "<absent>");

    store.addDatabaseStorageKey(Data(32, 7));
    auto item = backend->items().at({"app.velmora.shared", "group.test", false, "app.velmora.database-storage-key"});
    EXPECT_EQ(item.accessible, KeychainAccessibility::afterFirstUnlockThisDeviceOnly) << "never leaves the device";
}

TEST_F(SecureStoreKeychain, AccountKeyStoredFormsAndFallbacks) {
    Models::AccountKey key;
    store.setAccountKey(key);
    auto item = backend->items().at({"app.velmora.shared", "group.test", true, "app.velmora.account-key"});
    EXPECT_EQ(std::string(item.value.begin(), item.value.end()), key.encoded());
    EXPECT_EQ(item.accessible, KeychainAccessibility::afterFirstUnlock);

    // An item of the older form holds the raw bytes, which are not a text form of a key.
    Data raw{0xff, 0xfe, 0x00, 0x41};
    backend->put(query(SecureKey::accountKey, true), raw);
    EXPECT_EQ(store.accountKey(), Models::AccountKey::fromBytes(raw));

    auto account = Identifier::fromBase64URLEncoded("YWNjb3VudA");
    KeychainItemQuery perAccount{"app.velmora.shared", "group.test", true, accountKeyItemName(account.base64URLEncodedString())};
    backend->put(perAccount, Data{'*', '*'});
    EXPECT_ANY_THROW(store.accountKeyForAccountID(account)) << "a text that is no key is an error";
    backend->put(perAccount, Data{0xc3, 0x28});
    EXPECT_EQ(store.accountKeyForAccountID(account), std::nullopt) << "bytes that are not UTF-8 read as nothing";
}

TEST_F(SecureStoreKeychain, AFailingStoreNeverReadsAsASignedOutUser) {
    store.setDevice(Testing::sampleDevice());
    backend->fail(InMemoryKeychainBackend::Call::copyMatching, KeychainStatus::interactionNotAllowed, "locked");
    EXPECT_THROW(store.device(), Keychain::Error);
    EXPECT_THROW(store.account(), Keychain::Error);
    EXPECT_THROW(store.presentedFeatures(), Keychain::Error);
}

TEST_F(SecureStoreKeychain, UnreadableStoredValues) {
    backend->put(query(SecureKey::currentDevice, false), Data{'{', '}'});
    EXPECT_ANY_THROW(store.device());
    backend->put(query(SecureKey::crashReportKey, true), Data{0xc3, 0x28});
    EXPECT_EQ(store.crashReportKey(), std::nullopt) << "bytes that are not UTF-8 read as nothing";

    backend->put(query(SecureKey::presentedFeatures, false), Data{'[', '1', ']'});
    EXPECT_THROW(store.presentedFeatures(), Models::DecodingError);
    EXPECT_THROW(store.addPresentedFeature("x"), Models::DecodingError) << "a failed read is not overwritten";
    EXPECT_EQ(backend->items().at({"app.velmora.shared", "group.test", false, "app.velmora.presented-features"}).value,
              (Data{'[', '1', ']'}));
}

TEST(SecureKeyNames, RawValuesRoundTrip) {
    for (int index = 0; index <= static_cast<int>(SecureKey::databaseStorageKey); ++index) {
        auto key = static_cast<SecureKey>(index);
        EXPECT_EQ(secureKeyFromRawValue(rawValue(key)), key);
        EXPECT_TRUE(rawValue(key).starts_with("app.velmora."));
    }
    EXPECT_EQ(secureKeyFromRawValue("app.velmora.unknown"), std::nullopt);
    EXPECT_EQ(accountKeyItemName("AAAA"), "app.velmora.account-key.account.AAAA");
}

}  // namespace
}  // namespace quoril::LocalEnvironment
