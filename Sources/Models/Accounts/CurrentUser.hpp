#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/KeyPair.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quoril::Models {

// The user of this installation: signed in to an account on this device, or anonymous (the device alone).
// A signed-in user speaks with the account's identifier, name and key pairs; registration is the device's.
class CurrentUser {
public:
    static CurrentUser account(CurrentAccount account, CurrentDevice device) {
        return CurrentUser(std::move(account), std::move(device));
    }
    static CurrentUser device(CurrentDevice device) { return CurrentUser(std::nullopt, std::move(device)); }

    const Identifier& id() const noexcept { return account_ ? account_->id : device_.id; }
    const std::optional<CurrentAccount>& account() const noexcept { return account_; }
    const CurrentDevice& device() const noexcept { return device_; }
    const std::string& name() const noexcept { return account_ ? account_->name : device_.name; }
    const KeyPair& sealingKeyPair() const noexcept {
        return account_ ? account_->sealingKeyPair : device_.sealingKeyPair;
    }
    const KeyPair& signingKeyPair() const noexcept {
        return account_ ? account_->signingKeyPair : device_.signingKeyPair;
    }
    bool isRegistered() const noexcept { return device_.registrationState.isRegistered(); }
    // The size limit of one file, in bytes: 500 MiB signed in, 200 MiB anonymous.
    std::int64_t maxFileSize() const noexcept { return account_ ? 524'288'000 : 209'715'200; }

    friend bool operator==(const CurrentUser&, const CurrentUser&) = default;

private:
    CurrentUser(std::optional<CurrentAccount> account, CurrentDevice device)
        : account_(std::move(account)), device_(std::move(device)) {}

    std::optional<CurrentAccount> account_;
    CurrentDevice device_;
};

// False when there is no user.
inline bool isRegistered(const std::optional<CurrentUser>& user) noexcept {
    return user && user->isRegistered();
}

}  // namespace quoril::Models
