#include "Authentication/AccountMetadataFile.hpp"
#include "Authentication/Authentication.hpp"
#include "Authentication/AuthenticationLog.hpp"
#include "Authentication/StoredUserError.hpp"
#include "Authentication/PlaceholderKeys.hpp"
#include "Authentication/StoredUserMirror.hpp"
#include "Authentication/UpdateLock.hpp"
#include "Authentication/UserComposition.hpp"
#include "CombineExtensions/SingleSubscriptionStore.hpp"
#include "Database/Tables/UsageData.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/DropFirst.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

namespace quoril::Authentication {

using Models::CurrentAccount;
using Models::CurrentDevice;
using Models::CurrentUser;
using Models::KeyPairs;

namespace {

std::string currentErrorText() {
    return errorText(std::current_exception());
}

// The client behind `persistent`: the secure store is the authority, the in-memory user is built from it at
// start-up and each update starts from what it holds; the database row is a mirror without real keys.
class Production {
public:
    Production(std::shared_ptr<Database::Database> database, FileSystem fileSystem,
               LocalEnvironment::SecureStore secureStore, std::shared_ptr<Executor> queue)
        : database_(std::move(database)),
          fileSystem_(std::move(fileSystem)),
          secureStore_(std::move(secureStore)),
          queue_(std::move(queue)) {
        start();
    }
    Production(const Production&) = delete;
    Production& operator=(const Production&) = delete;

    AnyPublisher<OptionalUser, Never> userPublisher() const {
        return eraseToAnyPublisher(userSubject_ | removeDuplicates());
    }
    OptionalUser currentUser() const { return userSubject_->value(); }

    void updateCurrentAccount(const AccountTransform& transform) {
        lock_.locked([&] {
            try {
                reloadIfUnknown();
                updateStoredAccount(transform);
            } catch (...) {
                authenticationLog().error("update account:", {logPublic("error", currentErrorText())});
                throw;
            }
        });
    }

    void updateCurrentDevice(const DeviceTransform& transform) {
        lock_.locked([&] {
            try {
                reloadIfUnknown();
                updateStoredDevice(transform);
            } catch (...) {
                authenticationLog().error("update device:", {logPublic("error", currentErrorText())});
                throw;
            }
        });
    }

    void replaceCurrentAccount(std::optional<CurrentAccount> account) {
        lock_.locked([&] {
            try {
                reloadIfUnknown();
                storeAccount(std::move(account));
            } catch (...) {
                authenticationLog().error("update account:", {logPublic("error", currentErrorText())});
                throw;
            }
        });
    }

    void replaceCurrentDevice(std::optional<CurrentDevice> device) {
        lock_.locked([&] {
            try {
                reloadIfUnknown();
                storeDevice(std::move(device));
            } catch (...) {
                authenticationLog().error("update device:", {logPublic("error", currentErrorText())});
                throw;
            }
        });
    }

    // A store that could not be read at start-up is read again as soon as it tells that it may read now
    // (the keyring unlocked, its daemon back), so that the user appears without waiting for an operation.
    void watchStoreWhileUnknown(const std::shared_ptr<Production>& self) {
        if (!secureStore_.watchAvailability || !lock_.locked([&] { return unknown_; })) return;
        std::weak_ptr<Production> weak = self;
        availabilityWatch_ = secureStore_.watchAvailability([weak] {
            if (auto production = weak.lock()) production->lock_.locked([&] { production->reloadIfUnknown(); });
        });
    }

private:
    // A piece of the user as the secure store gave it. A failing store is not an absent piece: `failed`.
    template <typename Value>
    struct Loaded {
        std::optional<Value> value;
        bool failed = false;
    };

    void start() {
        // With a piece unknown, nobody can say who is signed in: the mirror and the stored items are left as
        // they are, and the key-pair check, which would count and write from a wrong picture, does not run.
        // The store is read again at the next operation, or when it tells that it may read now
        // (watchStoreWhileUnknown).
        const bool known = loadStoredUser();
        unknown_ = !known;
        auto database = database_;
        auto mirror = userSubject_ | receiveOn(ExecutorScheduler::make(queue_)) | dropFirst(known ? 0 : 1) |
                      removeDuplicates() |
                      sink([database](const OptionalUser& user) { syncUserToDatabase(*database, user); });
        CombineExtensions::store(std::move(mirror), *userSubscription_);
    }

    // Reads both pieces; when both read, checks the key pairs and publishes the user they form.
    bool loadStoredUser() {
        auto account = loadStoredAccount();
        auto device = loadStoredDevice();
        if (account.failed || device.failed) return false;
        checkStoredKeyPairs(account.value, device.value);
        userSubject_->send(initialUser(std::move(account.value), std::move(device.value)));
        return true;
    }

    // A start-up that could not read the store is done again before the next operation, inside the lock.
    void reloadIfUnknown() {
        if (!unknown_) return;
        if (loadStoredUser()) unknown_ = false;
    }

    Loaded<CurrentAccount> loadStoredAccount() {
        try {
            return {withReadableMetadataFile(secureStore_.account()), false};
        } catch (...) {
            authenticationLog().error("set initial account:", {logPublic("error", currentErrorText())});
            return {std::nullopt, true};
        }
    }

    Loaded<CurrentDevice> loadStoredDevice() {
        try {
            return {secureStore_.device(), false};
        } catch (...) {
            authenticationLog().error("set initial device:", {logPublic("error", currentErrorText())});
            return {std::nullopt, true};
        }
    }

    // The initial user, mirrored before the client is returned. An account without a device is not used
    // and does not wait for one.
    OptionalUser initialUser(std::optional<CurrentAccount> account, std::optional<CurrentDevice> device) {
        if (!device) {
            try {
                deleteUserInDatabase(*database_);
            } catch (...) {
                authenticationLog().error("delete initial user in database:", {logPublic("error", currentErrorText())});
            }
            return std::nullopt;
        }
        if (!account) {
            auto user = CurrentUser::device(std::move(*device));
            try {
                storeUserInDatabase(*database_, user);
            } catch (...) {
                authenticationLog().error("set initial device in database:", {logPublic("error", currentErrorText())});
            }
            return user;
        }
        auto user = CurrentUser::account(std::move(*account), std::move(*device));
        try {
            storeUserInDatabase(*database_, user);
        } catch (...) {
            authenticationLog().error("set initial account in database:", {logPublic("error", currentErrorText())});
        }
        return user;
    }

    // A stored account with the metadata of its file, when there is one. A file that is there but does not
    // read throws: an update must not go on from metadata it could not see.
    std::optional<CurrentAccount> withMetadataFile(std::optional<CurrentAccount> account) const {
        if (!account) return account;
        if (auto metadata = AccountMetadataFile::read(fileSystem_, account->id)) {
            account->encryptedMetadata = std::move(*metadata);
        }
        return account;
    }

    // At start-up the account is used as stored when its file does not read; the file stays for a later
    // look, and updates refuse until an explicit sign-in or sign-out replaces it.
    std::optional<CurrentAccount> withReadableMetadataFile(std::optional<CurrentAccount> account) const {
        try {
            return withMetadataFile(account);
        } catch (const AccountMetadataFile::Error&) {
            authenticationLog().error("read account metadata:", {logPublic("error", currentErrorText())});
            return account;
        }
    }

    void checkStoredKeyPairs(const std::optional<CurrentAccount>& account, const std::optional<CurrentDevice>& device) {
        try {
            secureStore_.accountKeyPairs();
            if (secureStore_.deviceKeyPairs() || !device) return;
            if (!account) {
                ignoringError([&] { Database::UsageData::incrementMissingKeyPairsForDeviceCount(*database_); });
            } else {
                ignoringError([&] { Database::UsageData::incrementMissingKeyPairsForAccountCount(*database_); });
                storeAccountKeyPairs(KeyPairs::of(*account));
            }
            // Stored now, so the next start finds them and counts nothing.
            storeDeviceKeyPairs(KeyPairs::of(*device));
        } catch (...) {
            authenticationLog().error("set initial user key pairs:", {logPublic("error", currentErrorText())});
        }
    }

    void updateStoredAccount(const AccountTransform& transform) {
        auto stored = withMetadataFile(secureStore_.account());
        // The account went from the store behind this process's back: going on would sign it out (a
        // transform that keeps "no account") without anyone asking. Only an explicit sign-out removes it.
        if (!stored && (accountOf(userSubject_->value()) || accountWaitingForDevice_)) {
            throw StoredUserError(StoredUserErrorCase::storedAccountMissing);
        }
        storeAccount(transform(std::move(stored)));
    }

    void storeAccount(std::optional<CurrentAccount> account) {
        if (!account) {
            fileSystem_.removeAccountsDirectory();
            secureStore_.setAccount(std::nullopt);
            secureStore_.setAccountKeyPairs(std::nullopt);
            authenticationLog().debug("update account:", {logPublic("account", "nil")});
            publishAccount(std::nullopt);
            return;
        }
        AccountMetadataFile::write(fileSystem_, account->id, account->encryptedMetadata);
        auto stored = *account;
        stored.encryptedMetadata = Models::AccountEncryptedMetadata::empty();
        secureStore_.setAccount(stored);
        storeAccountKeyPairs(KeyPairs::of(*account));
        authenticationLog().debug("update account:", {logPublic("id", account->id.base64URLEncodedString()),
                                                      logPublic("generation", account->generation)});
        publishAccount(std::move(account));
    }

    void updateStoredDevice(const DeviceTransform& transform) { storeDevice(transform(secureStore_.device())); }

    void storeDevice(std::optional<CurrentDevice> device) {
        if (!device) {
            secureStore_.setDevice(std::nullopt);
            secureStore_.setDeviceKeyPairs(std::nullopt);
            authenticationLog().debug("update device:", {logPublic("device", "nil")});
            publishDevice(std::nullopt);
            return;
        }
        secureStore_.setDevice(device);
        storeDeviceKeyPairs(KeyPairs::of(*device));
        authenticationLog().debug("update device:", {logPublic("device", device->id.base64URLEncodedString())});
        publishDevice(std::move(device));
    }

    // Key pairs holding a placeholder are not real and are never stored.
    void storeAccountKeyPairs(const KeyPairs& keyPairs) {
        if (!containsPlaceholder(keyPairs)) secureStore_.setAccountKeyPairs(keyPairs);
    }
    void storeDeviceKeyPairs(const KeyPairs& keyPairs) {
        if (!containsPlaceholder(keyPairs)) secureStore_.setDeviceKeyPairs(keyPairs);
    }

    // Subscribers run here, on the updating thread, still inside the update lock.
    void publishAccount(std::optional<CurrentAccount> account) {
        userSubject_->send(
            composeAfterAccountUpdate(userSubject_->value(), std::move(account), accountWaitingForDevice_));
    }
    void publishDevice(std::optional<CurrentDevice> device) {
        userSubject_->send(
            composeAfterDeviceUpdate(userSubject_->value(), std::move(device), accountWaitingForDevice_));
    }

    template <typename Step>
    static void ignoringError(Step step) {
        try {
            step();
        } catch (const std::exception&) {
            // A usage counter is diagnostics only.
        }
    }

    static void syncUserToDatabase(Database::Database& database, const OptionalUser& user) {
        if (!user) {
            try {
                deleteUserInDatabase(database);
            } catch (...) {
                authenticationLog().error("delete user in database:", {logPublic("error", currentErrorText())});
            }
            return;
        }
        try {
            storeUserInDatabase(database, *user);
        } catch (...) {
            authenticationLog().error(
                "update user in database:",
                {logPublic("user", user->id().base64URLEncodedString()), logPublic("error", currentErrorText())});
        }
    }

    const std::shared_ptr<Database::Database> database_;
    const FileSystem fileSystem_;
    const LocalEnvironment::SecureStore secureStore_;
    const std::shared_ptr<CurrentValueSubject<OptionalUser, Never>> userSubject_ =
        CurrentValueSubject<OptionalUser, Never>::make(std::nullopt);
    std::optional<CurrentAccount> accountWaitingForDevice_;
    // Start-up could not read the store; guarded by `lock_` after construction.
    bool unknown_ = false;
    std::shared_ptr<void> availabilityWatch_;
    const std::shared_ptr<CombineExtensions::SingleSubscriptionStore> userSubscription_ =
        CombineExtensions::SingleSubscriptionStore::make();
    const std::shared_ptr<Executor> queue_;
    UpdateLock lock_;
};

}  // namespace

Authentication Authentication::persistent(std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                          LocalEnvironment::SecureStore secureStore,
                                          std::shared_ptr<Executor> mirrorQueue) {
    if (!mirrorQueue) mirrorQueue = makeSerialQueue("app.velmora.authentication", globalPool());
    auto production = std::make_shared<Production>(std::move(database), std::move(fileSystem), std::move(secureStore),
                                                   std::move(mirrorQueue));
    production->watchStoreWhileUnknown(production);
    Authentication client;
    client.userPublisher = [production] { return production->userPublisher(); };
    client.currentUser = [production] { return production->currentUser(); };
    client.updateCurrentAccount = [production](const AccountTransform& transform) {
        production->updateCurrentAccount(transform);
    };
    client.updateCurrentDevice = [production](const DeviceTransform& transform) {
        production->updateCurrentDevice(transform);
    };
    client.replaceCurrentAccount = [production](std::optional<Models::CurrentAccount> account) {
        production->replaceCurrentAccount(std::move(account));
    };
    client.replaceCurrentDevice = [production](std::optional<Models::CurrentDevice> device) {
        production->replaceCurrentDevice(std::move(device));
    };
    return client;
}

}  // namespace quoril::Authentication
