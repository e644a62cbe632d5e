#include "Authentication/UserComposition.hpp"

namespace quoril::Authentication {

using Models::CurrentAccount;
using Models::CurrentDevice;
using Models::CurrentUser;

std::optional<CurrentAccount> accountOf(const OptionalUser& user) {
    if (!user) return std::nullopt;
    return user->account();
}

std::optional<CurrentDevice> deviceOf(const OptionalUser& user) {
    if (!user) return std::nullopt;
    return user->device();
}

OptionalUser composeAfterAccountUpdate(const OptionalUser& user, std::optional<CurrentAccount> account,
                                       std::optional<CurrentAccount>& waitingAccount) {
    if (!user) {
        if (account) waitingAccount = std::move(account);
        return std::nullopt;
    }
    if (!account) return CurrentUser::device(user->device());
    return CurrentUser::account(std::move(*account), user->device());
}

OptionalUser composeAfterDeviceUpdate(const OptionalUser& user, std::optional<CurrentDevice> device,
                                      std::optional<CurrentAccount>& waitingAccount) {
    if (!device) return std::nullopt;
    if (!user) {
        if (!waitingAccount) return CurrentUser::device(std::move(*device));
        auto account = std::move(*waitingAccount);
        waitingAccount.reset();
        return CurrentUser::account(std::move(account), std::move(*device));
    }
    if (user->account()) return CurrentUser::account(*user->account(), std::move(*device));
    return CurrentUser::device(std::move(*device));
}

}  // namespace quoril::Authentication
