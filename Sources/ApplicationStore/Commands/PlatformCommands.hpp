#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "Authentication/Authentication.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

#include <chrono>
#include <cstdint>
#include <memory>

namespace quoril::Database {
class Database;
}

// The commands that reach the platform: the browser, push notifications, the review sheet and the global
// shortcut.
namespace quoril::ApplicationStore {

// Whether a link may go to the default browser: http and https only, in any letter case. Links come from
// what other members of a shared space write; any other scheme would start whatever handler the desktop has
// for it (files, remote shells).
bool opensInBrowser(const ApplicationClient::URL& url);

// Since the last review request, the rating prompt waits this long.
inline constexpr std::chrono::seconds ratingPromptPause{10'368'000};

namespace Command {

// Hands an http or https link to the application client; drops any other with one log line.
Task<void> openURLInDefaultBrowser(ApplicationClient::URL url, ApplicationClient::ApplicationClient application);

// Sends the push token (base64url, unpadded) on the device's channel; nothing while signed out.
Task<void> sendDeviceToken(Data token, Authentication::Authentication authentication,
                           std::shared_ptr<PhoenixClient::PhoenixClient> socket);
Task<void> removeDeviceToken(Authentication::Authentication authentication,
                             std::shared_ptr<PhoenixClient::PhoenixClient> socket);
Task<void> registerForNotifications(Authentication::Authentication authentication,
                                    ApplicationClient::ApplicationClient application);
// False while no device is signed in, without asking.
Task<bool> requestNotificationsPermission(Authentication::Authentication authentication,
                                          ApplicationClient::ApplicationClient application);

// Shows the rating prompt when the usage counters call for it and no review was asked for within the
// pause before `now`.
Task<void> showRatingPromptIfNeeded(std::shared_ptr<Database::Database> database, Perform perform, Date now);
// Asks for the review sheet, then records `now` as the moment of the request.
Task<void> requestAppReview(ApplicationClient::ApplicationClient application,
                            std::shared_ptr<Database::Database> database, Date now);

// Each in a detached task: stores (or clears) the shortcut in the Mac running state, then posts it to the
// bridge on the main executor, enabled (or not) with the codes given.
TaskHandle<void> updateGlobalNewBrainstormShortcut(std::uint32_t keyCode, std::uint32_t modifiers,
                                                   ApplicationClient::ApplicationClient application,
                                                   RunningState runningState);
TaskHandle<void> clearGlobalNewBrainstormShortcut(std::uint32_t keyCode, std::uint32_t modifiers,
                                                  ApplicationClient::ApplicationClient application,
                                                  RunningState runningState);

}  // namespace Command
}  // namespace quoril::ApplicationStore
