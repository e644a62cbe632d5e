#include "LocalEnvironment/SecureKey.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Synchronized/Locked.hpp"

#include <map>
#include <variant>

namespace quoril::LocalEnvironment {

namespace {

using Text = std::string;
using TextList = std::vector<std::string>;
using TextSet = std::set<std::string>;
using StoredValue = std::variant<Text, TextList, TextSet, Models::CurrentDevice, Models::KeyPairs, Models::CurrentAccount>;
using Entries = std::map<SecureKey, StoredValue>;

template <typename Value>
std::optional<Value> entry(const Entries& entries, SecureKey key) {
    auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    const auto* value = std::get_if<Value>(&found->second);
    if (!value) return std::nullopt;
    return *value;
}

template <typename Value>
void assign(Entries& entries, SecureKey key, const std::optional<Value>& value) {
    if (!value) {
        entries.erase(key);
        return;
    }
    entries.insert_or_assign(key, *value);
}

void bindPresentedList(const Locked<Entries>& entries, SecureKey key,
                       std::function<std::vector<std::string>()>& read,
                       std::function<void(const std::string&)>& add, std::function<void()>& removeAll) {
    read = [entries, key] {
        return entries.access([&](Entries& map) { return entry<TextList>(map, key).value_or(TextList()); });
    };
    add = [entries, key](const std::string& text) {
        entries.access([&](Entries& map) {
            auto current = entry<TextList>(map, key).value_or(TextList());
            TextSet members(current.begin(), current.end());
            members.insert(text);
            map.insert_or_assign(key, TextList(members.begin(), members.end()));
        });
    };
    removeAll = [entries, key] { entries.access([&](Entries& map) { map.erase(key); }); };
}

template <typename Value>
void bindValue(const Locked<Entries>& entries, SecureKey key, std::function<std::optional<Value>()>& read,
               std::function<void(const std::optional<Value>&)>& write) {
    read = [entries, key] { return entries.access([&](Entries& map) { return entry<Value>(map, key); }); };
    write = [entries, key](const std::optional<Value>& value) {
        entries.access([&](Entries& map) { assign(map, key, value); });
    };
}

}  // namespace

SecureStore SecureStore::inMemory() {
    Locked<Entries> entries{Entries{}};
    Locked<std::map<Identifier, std::string>> accountKeys{std::map<Identifier, std::string>{}};
    SecureStore store;

    // Account keys are kept as their text form and parsed on reading, as the keychain store does.
    store.accountKey = [entries]() -> std::optional<Models::AccountKey> {
        auto text = entries.access([](Entries& map) { return entry<Text>(map, SecureKey::accountKey); });
        if (!text) return std::nullopt;
        return Models::AccountKey::fromText(*text);
    };
    store.setAccountKey = [entries](const std::optional<Models::AccountKey>& key) {
        std::optional<Text> text;
        if (key) text = key->encoded();
        entries.access([&](Entries& map) { assign(map, SecureKey::accountKey, text); });
    };
    store.accountKeyForAccountID = [accountKeys](const Identifier& accountID) -> std::optional<Models::AccountKey> {
        auto text = accountKeys.access([&](auto& map) -> std::optional<Text> {
            auto found = map.find(accountID);
            if (found == map.end()) return std::nullopt;
            return found->second;
        });
        if (!text) return std::nullopt;
        return Models::AccountKey::fromText(*text);
    };
    store.setAccountKeyForAccountID = [accountKeys](const std::optional<Models::AccountKey>& key,
                                                    const Identifier& accountID) {
        std::optional<Text> text;
        if (key) text = key->encoded();
        accountKeys.access([&](auto& map) {
            if (!text) return static_cast<void>(map.erase(accountID));
            map.insert_or_assign(accountID, *text);
        });
    };

    bindValue(entries, SecureKey::currentDevice, store.device, store.setDevice);
    bindValue(entries, SecureKey::currentDeviceKeyPairs, store.deviceKeyPairs, store.setDeviceKeyPairs);
    bindValue(entries, SecureKey::account, store.account, store.setAccount);
    bindValue(entries, SecureKey::accountKeyPairs, store.accountKeyPairs, store.setAccountKeyPairs);
    bindValue(entries, SecureKey::crashReportKey, store.crashReportKey, store.setCrashReportKey);
    bindPresentedList(entries, SecureKey::presentedWhatsNew, store.presentedWhatsNewVersions,
                      store.addPresentedWhatsNewVersion, store.removeAllPresentedWhatsNewVersions);
    bindPresentedList(entries, SecureKey::presentedFeatures, store.presentedFeatures, store.addPresentedFeature,
                      store.removeAllPresentedFeatures);
    bindValue(entries, SecureKey::allowedCalendarIdentifiers, store.allowedCalendarIdentifiers,
              store.setAllowedCalendarIdentifiers);
    store.databaseStorageKey = [entries]() -> std::optional<Data> {
        auto text = entries.access([](Entries& map) { return entry<Text>(map, SecureKey::databaseStorageKey); });
        if (!text) return std::nullopt;
        return Data(text->begin(), text->end());
    };
    store.addDatabaseStorageKey = [entries](const Data& key) {
        entries.access([&](Entries& map) {
            auto [_, added] = map.try_emplace(SecureKey::databaseStorageKey, Text(key.begin(), key.end()));
            if (!added) {
                throw Keychain::Error(KeychainStatus::duplicateItem, Keychain::Error::Operation::add,
                                      std::string(rawValue(SecureKey::databaseStorageKey)), "");
            }
        });
    };
    return store;
}

}  // namespace quoril::LocalEnvironment
