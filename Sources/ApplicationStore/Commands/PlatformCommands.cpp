#include "ApplicationStore/Commands/PlatformCommands.hpp"

#include "ApplicationClient/NotificationNames.hpp"
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/DeviceChannel.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/PhoenixClientSignIn.hpp"
#include "ApplicationStore/Helpers/WebAddress.hpp"
#include "Base64URL/Base64URL.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/UsageData.hpp"
#include "PhoenixClient/DeviceChannelEvents.hpp"
#include "Platform/Async/Executor.hpp"

#include <any>
#include <map>

namespace quoril::ApplicationStore {

namespace {

namespace Events = PhoenixClient::DeviceChannelEvents;

bool isRatingPromptDue(const Database::RatingPromptMetrics& metrics) {
    return metrics.shareSpaceViaShareSheetCount > 0 || metrics.shareSpaceDirectlyWithFriendCount > 0 ||
           metrics.createSpaceCount > 2 || metrics.createItemCount > 4 || metrics.launchAppCount >= 3;
}

Task<void> postShortcut(std::uint32_t keyCode, std::uint32_t modifiers, bool isEnabled,
                        ApplicationClient::ApplicationClient application, RunningState runningState) {
    runningState.updateMac([&](std::optional<MacAppState>& mac) {
        if (!mac) return;
        mac->brainstormHotKey =
            isEnabled ? std::optional(BrainstormHotKey{keyCode, modifiers, true}) : std::optional<BrainstormHotKey>();
    });
    co_await hopTo(mainExecutor());
    std::map<std::string, std::any> userInfo{{"keyCode", keyCode}, {"modifiers", modifiers}, {"isEnabled", isEnabled}};
    application.postNotification(std::string(ApplicationClient::NotificationName::updateGlobalNewBrainstormShortcut),
                                 nullptr, std::move(userInfo));
}

}  // namespace

bool opensInBrowser(const ApplicationClient::URL& url) {
    return url.has_scheme() && isWebScheme(url.scheme(), true);
}

namespace Command {

Task<void> openURLInDefaultBrowser(ApplicationClient::URL url, ApplicationClient::ApplicationClient application) {
    static const Logger log = Logs::makeLog("open-url-in-default-browser");
    if (!opensInBrowser(url)) {
        // Scheme only: the rest of the link is the writer's content.
        log.error("not a web address", {logPublic("scheme", std::string(url.scheme()))});
        co_return;
    }
    Task<void> opening = application.openURL(url);
    co_await std::move(opening);
    log.debug("open", {logPrivate("url", std::string(url.buffer()))});
}

Task<void> sendDeviceToken(Data token, Authentication::Authentication authentication,
                           std::shared_ptr<PhoenixClient::PhoenixClient> socket) {
    static const Logger log = Logs::makeLog("send-device-token-to-server");
    co_await hopTo(mainExecutor());
    const auto device = authentication.currentDevice();
    if (!device) co_return;
    std::exception_ptr failure;
    try {
        Task<Phoenix::Channel> joining = joinDeviceChannel(socket, device->id);
        Phoenix::Channel channel = co_await std::move(joining);
        Task<void> sending = channel.send(
            std::string(Events::setPushToken),
            JSON::dictionary({{Events::pushTokenField, JSON(base64URLEncodedString(token))}}));
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log.error("could not send device token to server", {logPublic("error", errorDescription(failure))});
    } else {
        log.debug("sent device token to server");
    }
}

Task<void> removeDeviceToken(Authentication::Authentication authentication,
                             std::shared_ptr<PhoenixClient::PhoenixClient> socket) {
    static const Logger log = Logs::makeLog("remove-device-token");
    co_await hopTo(mainExecutor());
    const auto device = authentication.currentDevice();
    if (!device) co_return;
    std::exception_ptr failure;
    try {
        Task<void> removing = removeAPNSDeviceToken(socket, *device);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log.error("could not remove device token", {logPublic("error", errorDescription(failure))});
    } else {
        log.debug("removed device token");
    }
}

Task<void> registerForNotifications(Authentication::Authentication authentication,
                                    ApplicationClient::ApplicationClient application) {
    if (!authentication.currentUser()) co_return;
    Task<void> registering = application.registerForNotifications();
    co_await std::move(registering);
}

Task<bool> requestNotificationsPermission(Authentication::Authentication authentication,
                                          ApplicationClient::ApplicationClient application) {
    if (!authentication.currentDevice()) co_return false;
    Task<bool> asking = application.requestNotificationsPermission();
    const bool permitted = co_await std::move(asking);
    co_return permitted;
}

Task<void> showRatingPromptIfNeeded(std::shared_ptr<Database::Database> database, Perform perform, Date now) {
    static const Logger log = Logs::makeLog("show-rate-prompt");
    Database::RatingPromptMetrics metrics;
    try {
        metrics = Database::UsageData::getRatingPromptMetrics(*database);
    } catch (...) {
        log.error("could not show rating prompt", {logPublic("error", errorDescription(std::current_exception()))});
        co_return;
    }
    if (metrics.showedRatingPromptAt && now - *metrics.showedRatingPromptAt < ratingPromptPause) co_return;
    if (isRatingPromptDue(metrics)) Command::perform(perform, iOSAppAction::ShowRatePromptModal{});
}

Task<void> requestAppReview(ApplicationClient::ApplicationClient application,
                            std::shared_ptr<Database::Database> database, Date now) {
    static const Logger log = Logs::makeLog("request-app-review");
    Task<void> asking = application.requestAppReview();
    co_await std::move(asking);
    try {
        Database::UsageData::updateShowedRatingRequestAt(now, *database);
    } catch (...) {
        log.error("could not update showed rating request at",
                  {logPublic("error", errorDescription(std::current_exception()))});
    }
}

TaskHandle<void> updateGlobalNewBrainstormShortcut(std::uint32_t keyCode, std::uint32_t modifiers,
                                                   ApplicationClient::ApplicationClient application,
                                                   RunningState runningState) {
    return startDetachedTask(postShortcut, keyCode, modifiers, true, std::move(application), std::move(runningState));
}

TaskHandle<void> clearGlobalNewBrainstormShortcut(std::uint32_t keyCode, std::uint32_t modifiers,
                                                  ApplicationClient::ApplicationClient application,
                                                  RunningState runningState) {
    return startDetachedTask(postShortcut, keyCode, modifiers, false, std::move(application), std::move(runningState));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
