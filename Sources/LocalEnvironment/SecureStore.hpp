#pragma once

#include "LocalEnvironment/Keychain.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/KeyPair.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quoril::LocalEnvironment {

// The secure store of identities, keys and three small per-user lists: a record of operations, each callable
// from any thread. A setter given nothing removes the entry; a missing item is never an error, a failing
// store always is.
struct SecureStore {
    std::function<std::optional<Models::CurrentDevice>()> device;
    std::function<void(const std::optional<Models::CurrentDevice>&)> setDevice;
    std::function<std::optional<Models::KeyPairs>()> deviceKeyPairs;
    std::function<void(const std::optional<Models::KeyPairs>&)> setDeviceKeyPairs;
    std::function<std::optional<Models::CurrentAccount>()> account;
    std::function<void(const std::optional<Models::CurrentAccount>&)> setAccount;
    std::function<std::optional<Models::AccountKey>()> accountKey;
    std::function<void(const std::optional<Models::AccountKey>&)> setAccountKey;
    std::function<std::optional<Models::AccountKey>(const Identifier&)> accountKeyForAccountID;
    std::function<void(const std::optional<Models::AccountKey>&, const Identifier&)> setAccountKeyForAccountID;
    std::function<std::optional<Models::KeyPairs>()> accountKeyPairs;
    std::function<void(const std::optional<Models::KeyPairs>&)> setAccountKeyPairs;
    std::function<std::optional<std::string>()> crashReportKey;
    std::function<void(const std::optional<std::string>&)> setCrashReportKey;
    std::function<std::vector<std::string>()> presentedWhatsNewVersions;
    std::function<void(const std::string&)> addPresentedWhatsNewVersion;
    std::function<void()> removeAllPresentedWhatsNewVersions;
    std::function<std::vector<std::string>()> presentedFeatures;
    std::function<void(const std::string&)> addPresentedFeature;
    std::function<void()> removeAllPresentedFeatures;
    std::function<std::optional<std::set<std::string>>()> allowedCalendarIdentifiers;
    std::function<void(const std::optional<std::set<std::string>>&)> setAllowedCalendarIdentifiers;
    // The key that seals key material in the shared database: on this device only, never synchronized.
    // Adding never replaces a stored key: a second add fails (duplicate item).
    std::function<std::optional<Data>()> databaseStorageKey;
    std::function<void(const Data&)> addDatabaseStorageKey;
    // The backend's watch for a store that may have become readable (see KeychainBackend); empty in memory.
    std::function<std::shared_ptr<void>(std::function<void()> changed)> watchAvailability;

    // Items of the given account name and access group in the secure item store: two keychains, one
    // synchronizable (account keys, crash-report key) and one on this device only (everything else).
    static SecureStore keychain(const std::string& accountName, const std::optional<std::string>& accessGroup,
                                const KeychainBackend& backend = KeychainBackend::secretService());
    // A new, empty store in process memory; nothing is persisted or shared.
    static SecureStore inMemory();
};

}  // namespace quoril::LocalEnvironment
