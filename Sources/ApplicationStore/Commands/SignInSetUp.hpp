#pragma once

#include "ApplicationStore/Errors/UserReadable.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Phoenix/Channel.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"

#include <memory>
#include <optional>
#include <variant>

namespace quoril::Database {
class Database;
}
namespace quoril::SQLite {
class DatabaseProtocol;
}

namespace quoril::ApplicationStore {

// How the user proved who they are.
struct SignInMethod {
    struct Apple {
        Data tokenIdentifier;
        friend bool operator==(const Apple&, const Apple&) = default;
    };
    struct Email {
        Identifier id;
        std::string code;
        friend bool operator==(const Email&, const Email&) = default;
    };
    std::variant<Apple, Email> value;

    friend bool operator==(const SignInMethod&, const SignInMethod&) = default;
};

// The error of every sign-in command; only invalidAccountKey carries the account it could not open.
class SignInError : public Error, public LocalizedError {
public:
    enum class Case {
        invalidAccountKey,
        accountNotFound,
        invalidEmailCode,
        invalidEmailFormat,
        invalidSignInWithAppleResponse,
        invalidRequestCodeToEmailResponse,
    };

    explicit SignInError(Case errorCase, std::optional<Models::RemoteCurrentAccount> account = std::nullopt);
    static SignInError invalidAccountKey(Models::RemoteCurrentAccount account) {
        return SignInError(Case::invalidAccountKey, std::move(account));
    }

    Case errorCase() const noexcept { return case_; }
    const std::optional<Models::RemoteCurrentAccount>& account() const noexcept { return account_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> recoverySuggestion() const override;

private:
    Case case_;
    std::optional<Models::RemoteCurrentAccount> account_;
};

namespace Command {

// Opens the server form with the account key. A key that derives nothing or opens neither private key is
// invalidAccountKey carrying the account; the metadata's opening and decoding errors pass unchanged.
Task<Models::CurrentAccount> decryptWithAccountKey(Models::RemoteCurrentAccount remote, Models::AccountKey accountKey);

// A new local account with fresh keys and salt, this device as its one device.
Task<Models::CurrentAccount> makeNewAccount(std::string name, Models::CurrentDevice device, Identifier timelineID);

// The account space's four writes, in one transaction of the caller.
void insertAccountSpace(const Models::Timeline& timeline, const Models::SpaceKeyPair& spaceKeyPair,
                        const Models::Space& space, const Models::CurrentAccount& account,
                        SQLite::DatabaseProtocol& database);

// Signs up: the new account and its account space go to the server in one "create_account" request; the
// account that comes back is opened with the key and must be the one sent. The key is stored under the
// account's identifier before anything is sent, so that an account the server accepted always has its key
// here; a refusal or a reply that is not the account sent removes that copy again.
Task<Models::CurrentAccount> createAccount(SignInMethod method, Models::AccountKey accountKey,
                                           Models::CurrentDevice device, std::string name, Phoenix::Channel channel,
                                           LocalEnvironment::SecureStore secureStore,
                                           std::shared_ptr<Database::Database> database);

}  // namespace Command

}  // namespace quoril::ApplicationStore
