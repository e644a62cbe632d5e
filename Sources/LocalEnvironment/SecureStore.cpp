#include "LocalEnvironment/SecureStore.hpp"

#include "JSON/JSON.hpp"
#include "LocalEnvironment/SecureKey.hpp"
#include "LocalEnvironment/SecureStoreCoding.hpp"

namespace quoril::LocalEnvironment {

namespace {

// A record as the JSON text of its coded form. Encoding happens before the keychain is touched, so a value
// that cannot be written leaves the item as it was; a stored value that does not decode is thrown.
template <typename Record>
void bindRecord(const std::shared_ptr<Keychain>& keychain, SecureKey key,
                std::function<std::optional<Record>()>& read,
                std::function<void(const std::optional<Record>&)>& write) {
    read = [keychain, key]() -> std::optional<Record> {
        auto bytes = keychain->data(rawValue(key));
        if (!bytes) return std::nullopt;
        return Record::fromJSON(JSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    };
    write = [keychain, key](const std::optional<Record>& record) {
        if (!record) return keychain->deleteItem(rawValue(key));
        auto text = record->toJSON().encode();
        keychain->write(Data(text.begin(), text.end()), rawValue(key));
    };
}

// The presented lists: reading gives the empty list for an absent item; adding goes through a set.
void bindPresentedList(const std::shared_ptr<Keychain>& keychain, SecureKey key,
                       std::function<std::vector<std::string>()>& read,
                       std::function<void(const std::string&)>& add, std::function<void()>& removeAll) {
    read = [keychain, key] {
        auto bytes = keychain->data(rawValue(key));
        if (!bytes) return std::vector<std::string>();
        return decodeTextArray(*bytes);
    };
    add = [keychain, key, read](const std::string& text) {
        auto current = read();
        std::set<std::string> members(current.begin(), current.end());
        members.insert(text);
        keychain->write(encodeTextArray(members), rawValue(key));
    };
    removeAll = [keychain, key] { keychain->deleteItem(rawValue(key)); };
}

}  // namespace

SecureStore SecureStore::keychain(const std::string& accountName, const std::optional<std::string>& accessGroup,
                                  const KeychainBackend& backend) {
    auto local = Keychain::make(accountName, accessGroup, false, backend);
    auto synchronized = Keychain::make(accountName, accessGroup, true, backend);
    SecureStore store;

    bindRecord(local, SecureKey::currentDevice, store.device, store.setDevice);
    bindRecord(local, SecureKey::currentDeviceKeyPairs, store.deviceKeyPairs, store.setDeviceKeyPairs);
    bindRecord(local, SecureKey::account, store.account, store.setAccount);
    store.accountKey = [synchronized]() -> std::optional<Models::AccountKey> {
        auto name = rawValue(SecureKey::accountKey);
        if (auto bytes = synchronized->data(name)) {
            if (auto text = utf8Text(*bytes)) {
                try {
                    return Models::AccountKey::fromText(*text);
                } catch (const std::exception&) {
                    // Not a text form: the item may hold the older raw bytes of the key.
                }
            }
        }
        auto bytes = synchronized->data(name);
        if (!bytes) return std::nullopt;
        return Models::AccountKey::fromBytes(std::move(*bytes));
    };
    store.setAccountKey = [synchronized](const std::optional<Models::AccountKey>& key) {
        auto name = rawValue(SecureKey::accountKey);
        if (!key) return synchronized->deleteItem(name);
        synchronized->set(key->encoded(), name);
    };
    store.accountKeyForAccountID = [synchronized](const Identifier& accountID) -> std::optional<Models::AccountKey> {
        auto bytes = synchronized->data(accountKeyItemName(accountID.base64URLEncodedString()));
        if (!bytes) return std::nullopt;
        auto text = utf8Text(*bytes);
        if (!text) return std::nullopt;
        return Models::AccountKey::fromText(*text);
    };
    store.setAccountKeyForAccountID = [synchronized](const std::optional<Models::AccountKey>& key,
                                                     const Identifier& accountID) {
        auto name = accountKeyItemName(accountID.base64URLEncodedString());
        if (!key) return synchronized->deleteItem(name);
        synchronized->set(key->encoded(), name);
    };
    bindRecord(local, SecureKey::accountKeyPairs, store.accountKeyPairs, store.setAccountKeyPairs);

    store.crashReportKey = [synchronized] {
        auto bytes = synchronized->data(rawValue(SecureKey::crashReportKey));
        if (!bytes) return std::optional<std::string>();
        return utf8Text(*bytes);
    };
    store.setCrashReportKey = [synchronized](const std::optional<std::string>& key) {
        synchronized->set(key, rawValue(SecureKey::crashReportKey));
    };

    bindPresentedList(local, SecureKey::presentedWhatsNew, store.presentedWhatsNewVersions,
                      store.addPresentedWhatsNewVersion, store.removeAllPresentedWhatsNewVersions);
    bindPresentedList(local, SecureKey::presentedFeatures, store.presentedFeatures, store.addPresentedFeature,
                      store.removeAllPresentedFeatures);

    store.allowedCalendarIdentifiers = [local] {
        auto bytes = local->data(rawValue(SecureKey::allowedCalendarIdentifiers));
        if (!bytes) return std::optional<std::set<std::string>>();
        auto list = decodeTextArray(*bytes);
        return std::optional<std::set<std::string>>(std::set<std::string>(list.begin(), list.end()));
    };
    store.setAllowedCalendarIdentifiers = [local](const std::optional<std::set<std::string>>& identifiers) {
        auto name = rawValue(SecureKey::allowedCalendarIdentifiers);
        if (!identifiers) return local->deleteItem(name);
        local->write(encodeTextArray(*identifiers), name);
    };

    store.databaseStorageKey = [local] { return local->data(rawValue(SecureKey::databaseStorageKey)); };
    store.addDatabaseStorageKey = [local](const Data& key) {
        local->add(key, rawValue(SecureKey::databaseStorageKey));
    };
    store.watchAvailability = backend.watchAvailability;
    return store;
}

}  // namespace quoril::LocalEnvironment
