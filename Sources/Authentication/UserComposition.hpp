#pragma once

#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/CurrentUser.hpp"

#include <optional>

namespace quoril::Authentication {

using OptionalUser = std::optional<Models::CurrentUser>;

// The account of an account user; none for a device-only user and for nobody.
std::optional<Models::CurrentAccount> accountOf(const OptionalUser& user);
// The device of either kind of user; none for nobody.
std::optional<Models::CurrentDevice> deviceOf(const OptionalUser& user);

// The user after an account update returned `account`. An account needs a device: while nobody is signed in
// it goes to the waiting slot instead (replacing any), and none leaves the slot as it is.
OptionalUser composeAfterAccountUpdate(const OptionalUser& user, std::optional<Models::CurrentAccount> account,
                                       std::optional<Models::CurrentAccount>& waitingAccount);
// The user after a device update returned `device`. A device joins the waiting account (emptying the slot)
// only while nobody is signed in; removing the device signs everybody out and drops the account.
OptionalUser composeAfterDeviceUpdate(const OptionalUser& user, std::optional<Models::CurrentDevice> device,
                                      std::optional<Models::CurrentAccount>& waitingAccount);

}  // namespace quoril::Authentication
