#pragma once

#include "ApplicationClient/BackgroundTasks.hpp"
#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationClient/HapticFeedback.hpp"
#include "ApplicationClient/NotificationNames.hpp"
#include "Platform/Notification/NotificationCenter.hpp"
#include "ApplicationClient/Notifications.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AppIcon.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <boost/url/url.hpp>

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationClient {

using URL = boost::urls::url;
using Models::AppIcon;

enum class ThermalState { nominal, fair, serious, critical };

// A grant to a file or folder, handed to the window shell with the file.
struct SecurityScopedBookmark {
    URL url;
    Data data;
};

// Adding files to a space, as an interaction the system may learn from.
struct AppIntent {
    Identifier spaceID;
    std::string name;
    std::optional<Data> thumbnail;

    friend bool operator==(const AppIntent&, const AppIntent&) = default;
};

// Where copied text and links go; the user interface installs it. Without one, copying does nothing.
struct Clipboard {
    std::function<void(const std::string&)> setText;
    std::function<void(const std::vector<URL>&)> setURLs;
};
void installClipboard(Clipboard clipboard);

// How logic reaches the device and the host application: a record of operations callable from any thread.
// `system()` is the live desktop; `alwaysActive()` the inert form the extensions use.
struct ApplicationClient {
    std::function<std::string()> deviceModel;
    std::function<std::string()> osVersion;
    std::function<std::string()> osNameAndVersion;
    std::function<std::string()> systemLanguage;
    std::function<std::uint64_t()> totalAvailableMemory;
    std::function<AsyncStream<bool>()> isActive;
    std::function<AnyPublisher<bool, Never>()> isActivePublisher;
    std::function<AnyPublisher<bool, Never>()> isLowPowerModeEnabled;
    std::function<AnyPublisher<ThermalState, Never>()> thermalState;
    std::function<AsyncStream<DayDate>()> today;
    std::function<AnyPublisher<DayDate, Never>()> todayPublisher;
    std::function<Task<AppIcon>()> appIcon;
    std::function<AnyPublisher<AppIcon, Never>()> appIconPublisher;
    std::function<Task<void>(URL)> openURL;
    std::function<Task<bool>(URL, std::vector<SecurityScopedBookmark>)> openFileURL;
    std::function<Task<void>()> openNotificationsSettings;
    std::function<Task<void>()> openSettings;
    std::function<void(std::string)> copyText;
    std::function<void(std::vector<URL>)> copyURLs;
    std::function<Task<void>()> registerForNotifications;
    std::function<Task<bool>()> requestNotificationsPermission;
    std::function<AsyncStream<NotificationsPermission>()> notificationsPermissions;
    std::function<Task<void>(Identifier)> removeDeliveredNotificationForThreadID;
    std::function<bool(std::string, std::function<void(BackgroundTask)>)> registerBackgroundTask;
    std::function<Task<void>()> unregisterAllBackgroundTasks;
    std::function<Task<bool>(std::string, BackgroundTaskOptions)> scheduleBackgroundTask;
    std::function<Task<void>()> requestAppReview;
    std::function<Task<void>(std::string)> sendSupportEmailViaMailApp;
    std::function<Task<void>(AppIcon)> setNewAppIcon;
    std::function<void(AppIntent)> donateIntent;
    std::function<Task<void>()> deleteAllDonatedIntents;
    std::function<void(HapticFeedback)> prepareHapticFeedback;
    std::function<void(HapticFeedback)> playHapticFeedback;
    // Returns the token that removes the observer from the default center.
    // The observer runs on the posting thread; an absent name observes every name, a null object every sender.
    std::function<NotificationObserverToken(std::optional<std::string>, const void*, NotificationCenter::Handler)>
        addNotificationObserver;
    std::function<void(std::string, const void*, std::any)> postNotification;
    std::function<Task<void>(std::string title, std::string body, std::optional<std::string> threadIdentifier,
                             std::map<std::string, std::string> userInfo)>
        scheduleLocalNotification;
    std::function<Task<void>(bool)> setIdleTimerDisabled;

    // Each call builds a new value with its own state; a process reads `system()` once.
    static ApplicationClient system();
    static ApplicationClient alwaysActive();

    // Runs the body with the idle timer disabled, enabling it again however the body ends.
    template <typename T>
    Task<T> withIdleTimerDisabled(std::function<Task<T>()> body) const;
};

namespace detail {
template <typename T>
Task<T> runWithIdleTimerDisabled(std::function<Task<void>(bool)> setIdleTimerDisabled,
                                 std::function<Task<T>()> body) {
    auto disabling = setIdleTimerDisabled(true);
    co_await std::move(disabling);
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        auto running = body();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
            result = true;
        } else {
            auto value = co_await std::move(running);
            result.emplace(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto enabling = setIdleTimerDisabled(false);
    co_await std::move(enabling);
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}
}  // namespace detail

template <typename T>
Task<T> ApplicationClient::withIdleTimerDisabled(std::function<Task<T>()> body) const {
    return detail::runWithIdleTimerDisabled<T>(setIdleTimerDisabled, std::move(body));
}

}  // namespace quoril::ApplicationClient
