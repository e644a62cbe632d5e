#include "ApplicationStore/Commands/SignInAnonymously.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/UserEmoji.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Sync.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "LocalEnvironment/BuildSettings.hpp"
#include "Localization/Localization.hpp"

#include <unistd.h>
#include <algorithm>
#include <cctype>

namespace quoril::ApplicationStore {

std::optional<std::string> SignInAnonymouslyError::recoverySuggestion() const {
    return Localization::localized("sign_in_anonymously_error_recovery_suggestion");
}

namespace Command {

namespace {

iOSAppAction::ShowError signInFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return {std::make_exception_ptr(AppError::signInError(thrown))};
    } catch (...) {
        return {std::make_exception_ptr(AppError::signInError(Error("SignInError", 0, "unknown")))};
    }
}

Task<void> anonymousSignIn(std::optional<Models::DeviceColor> color, Authentication::Authentication authentication,
                           std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                           Perform perform) {
    authentication.removeCurrentUser();
    std::exception_ptr failure;
    try {
        auto computer = computerName();
        Models::CurrentDevice device{Workflow::newIdentifier(),
                                     deviceName(computer),
                                     color.value_or(Models::DeviceColor::random()),
                                     deviceIconName(computer),
                                     Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                     Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                     Models::CurrentDevice::RegistrationState::unregistered(),
                                     std::string(LocalEnvironment::BuildSettings::inviteCode)};
        authentication.setCurrentDevice(device);
        Task<Models::CurrentDevice::Challenge> registering = httpClient.registerDevice(device);
        Models::CurrentDevice::Challenge challenge = co_await std::move(registering);
        device.registrationState = Models::CurrentDevice::RegistrationState::awaitingChallenge(challenge);
        authentication.setCurrentDevice(device);
        Data opened = Encryption::PublicBox::open(challenge.encryptedData, device.sealingKeyPair.publicKey,
                                                  device.sealingKeyPair.privateKey);
        Data signature = Encryption::PublicSignature::sign(opened, device.signingKeyPair.privateKey);
        Task<void> answering = httpClient.replyToDeviceChallenge(challenge, device, std::move(signature));
        co_await std::move(answering);
        auto current = authentication.currentDevice();
        if (!current || current->id != device.id) throw SignInAnonymouslyError();
        database->write("DELETE FROM sync_offsets");
        Database::Sync::setOffsetForDeviceWithID(0, device.id, *database);
        device.registrationState = Models::CurrentDevice::RegistrationState::registered();
        authentication.setCurrentDevice(device);
        perform(UIAction(iOSAppAction(iOSAppAction::DidLoadUser{Models::CurrentUser::device(device)})));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    authentication.removeCurrentUser();
    perform(UIAction(iOSAppAction(signInFailure(failure))));
}

}  // namespace

std::optional<std::string> computerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
}

std::string deviceName(const std::optional<std::string>& computerName) {
    return UserEmoji::random().stringValue() + computerName.value_or("");
}

std::string deviceIconName(const std::optional<std::string>& computerName) {
    if (!computerName) return "desktopcomputer";
    std::string lower = *computerName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto contains = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (contains("macbook")) return "laptopcomputer";
    if (contains("imac")) return "desktopcomputer";
    if (contains("mac mini") || contains("macmini")) return "macmini";
    if (contains("mac pro") || contains("macpro")) return "macpro.gen3";
    return "desktopcomputer";
}

TaskHandle<void> signInAnonymously(std::optional<Models::DeviceColor> color,
                                   Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient,
                                   Perform perform) {
    return startTask(anonymousSignIn, std::move(color), std::move(authentication), std::move(database),
                     std::move(httpClient), std::move(perform));
}

}  // namespace Command

}  // namespace quoril::ApplicationStore
