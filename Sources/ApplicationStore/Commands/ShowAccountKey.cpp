#include "ApplicationStore/Commands/ShowAccountKey.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/SignInCommands.hpp"
#include "ApplicationStore/Helpers/DeviceChannel.hpp"
#include "Localization/Localization.hpp"
#include "PhoenixClient/DeviceChannelEvents.hpp"

namespace quoril::ApplicationStore {

using Localization::localized;

std::optional<std::string> MissingAccount::errorDescription() const {
    return localized("show_account_key_no_account_error_description");
}

std::optional<std::string> MissingAccount::recoverySuggestion() const {
    return localized("show_account_key_no_account_error_recovery_suggestion");
}

namespace Command {

namespace {

Task<Models::AccountKey> findKey(const Models::CurrentAccount& account, const Models::CurrentDevice& device,
                                 LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket) {
    if (auto stored = secureStore.accountKeyForAccountID(account.id)) co_return *stored;
    Task<Phoenix::Channel> joining = joinDeviceChannel(std::move(socket), device.id);
    Phoenix::Channel channel = co_await std::move(joining);
    Task<JSON> asking = channel.request(std::string(PhoenixClient::DeviceChannelEvents::getAccount),
                                        JSON::dictionary({{"id", JSON(account.id.base64URLEncodedString())}}));
    const JSON reply = co_await std::move(asking);
    if (!reply.isObject()) throw MissingAccount();
    Models::RemoteCurrentAccount remote = Models::RemoteCurrentAccount::fromWire(reply);
    if (remote.id != account.id) throw MissingAccount();
    Task<Models::AccountKey> resolving = resolveAccountKey(std::move(remote), std::move(secureStore));
    Models::AccountKey key = co_await std::move(resolving);
    co_return key;
}

}  // namespace

Task<void> showAccountKey(Authentication::Authentication authentication, LocalEnvironment::SecureStore secureStore,
                          std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform) {
    std::exception_ptr failure;
    try {
        const auto user = authentication.currentUser();
        if (!user || !user->account()) throw MissingAccount();
        const Models::CurrentAccount account = *user->account();
        Task<Models::AccountKey> finding = findKey(account, user->device(), std::move(secureStore), std::move(socket));
        Models::AccountKey key = co_await std::move(finding);
        Command::perform(perform, iOSAppAction::ShowShowAccountKeyModal{account, std::move(key)});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, "show_account_key_error_description");
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
