#include "ApplicationClient/ApplicationClient.hpp"

#include "ApplicationClient/DeviceFacts.hpp"
#include "ApplicationClient/IdleTimerManager.hpp"
#include "ApplicationClient/SupportMail.hpp"
#include "ApplicationClient/SystemServices.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "LocalEnvironment/Bundle.hpp"
#include "LocalEnvironment/BuildSettings.hpp"
#include "Platform/Container/AppGroupContainer.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Merge.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Synchronized/Locked.hpp"

#include <boost/url/parse.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>

namespace quoril::ApplicationClient {

namespace {

using AsyncExtensions::asyncValues;

Locked<std::optional<Clipboard>>& clipboard() {
    static Locked<std::optional<Clipboard>> installed{std::nullopt};
    return installed;
}

std::string applicationIdentifier() {
    return LocalEnvironment::Bundle::main().bundleIdentifier().value_or("app.velmora");
}

const Logger& logger() {
    static const Logger log(applicationIdentifier(), "ios-target-application");
    return log;
}

Task<void> nothing() {
    co_return;
}

template <typename Value>
Task<Value> answer(Value value) {
    co_return value;
}

// The state one system value shares among its operations and copies.
struct SystemState {
    std::shared_ptr<NotificationCenter> center = NotificationCenter::defaultCenter();
    std::shared_ptr<CurrentValueSubject<bool, Never>> activity = CurrentValueSubject<bool, Never>::make(true);
    std::shared_ptr<PassthroughSubject<bool, Never>> dayChanges = PassthroughSubject<bool, Never>::make();
    std::shared_ptr<PassthroughSubject<bool, Never>> powerChanges = PassthroughSubject<bool, Never>::make();
    std::shared_ptr<CurrentValueSubject<AppIcon, Never>> icon = CurrentValueSubject<AppIcon, Never>::make(AppIcon::defaultIcon);
    Locked<bool> isIconLoaded{false};
    std::shared_ptr<IdleTimerManager> idleTimer =
        std::make_shared<IdleTimerManager>(screenSaverInhibitor(applicationIdentifier()));
    std::shared_ptr<BackgroundTaskScheduler> scheduler = BackgroundTaskScheduler::shared();
    std::shared_ptr<DesktopNotifications> notifications = DesktopNotifications::shared(applicationIdentifier());
    std::vector<NotificationObserverToken> observers;
    std::unique_ptr<SystemServices::DayChangeMonitor> dayChangeMonitor;

    ~SystemState() {
        for (auto token : observers) center->removeObserver(token);
    }
};

// The chosen icon is remembered in the shared container; the desktop has no alternate icons.
std::filesystem::path iconChoiceFile() {
    return appGroupContainerDirectory() / "app-icon";
}

std::optional<std::string> rememberedIconName() {
    try {
        std::ifstream file(iconChoiceFile());
        std::string name;
        if (!std::getline(file, name) || name.empty()) return std::nullopt;
        return name;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void rememberIconName(const std::optional<std::string>& name) {
    auto path = iconChoiceFile();
    if (!name) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) throw POSIXError::make(error.value(), path.string());
        return;
    }
    auto temporary = path;
    temporary += ".new";
    {
        // 0600 like every other file of the container, whatever the umask; never through a link.
        UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) throw POSIXError::make(errno, temporary.string());
        const auto text = *name + '\n';
        if (::fchmod(file.get(), 0600) != 0 ||
            writeAll(file.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) != 0 ||
            file.close() != 0) {
            throw POSIXError::make(errno, temporary.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) throw POSIXError::make(error.value(), path.string());
}

AnyPublisher<AppIcon, Never> iconPublisher(const std::shared_ptr<SystemState>& state) {
    bool wasLoaded = state->isIconLoaded.access([](bool& loaded) { return std::exchange(loaded, true); });
    if (!wasLoaded) {
        if (auto name = rememberedIconName()) {
            if (auto icon = Models::AppIcons::fromRawValue(*name)) state->icon->send(*icon);
        }
    }
    return AnyPublisher<AppIcon, Never>(state->icon);
}

Task<AppIcon> currentIcon(std::shared_ptr<SystemState> state) {
    iconPublisher(state);
    co_return state->icon->value();
}

Task<void> changeIcon(std::shared_ptr<SystemState> state, AppIcon icon) {
    std::optional<std::string> name;
    if (icon != AppIcon::defaultIcon) name = std::string(Models::AppIcons::rawValue(icon));
    if (rememberedIconName() != name) rememberIconName(name);
    state->icon->send(icon);
    co_return;
}

Task<void> openLink(URL url) {
    std::string text(url.buffer());
    if (SystemServices::canOpenURL(text)) {
        SystemServices::openURL(text);
        co_return;
    }
    if (url.has_scheme() && !url.scheme().empty()) co_return;
    url.set_scheme("https");
    std::string secured(url.buffer());
    if (SystemServices::canOpenURL(secured)) SystemServices::openURL(secured);
}

Task<void> sendSupportMail(std::string subject) {
    for (const auto& link : supportMailLinks(LocalEnvironment::BuildSettings::supportEmailAddress, subject)) {
        if (!boost::urls::parse_uri(link)) continue;
        if (!SystemServices::canOpenURL(link)) continue;
        SystemServices::openURL(link);
        co_return;
    }
}

Task<bool> postOpenFile(std::shared_ptr<NotificationCenter> center, URL url,
                        std::vector<SecurityScopedBookmark> bookmarks) {
    std::vector<std::map<std::string, std::any>> grants;
    for (auto& bookmark : bookmarks) grants.push_back({{"url", bookmark.url}, {"data", bookmark.data}});
    center->post(Notification{std::string(NotificationName::openFileURL), nullptr,
                              std::map<std::string, std::any>{{"url", std::move(url)}, {"bookmarks", std::move(grants)}}});
    co_return true;
}

Task<bool> requestPermission(std::shared_ptr<DesktopNotifications> notifications) {
    auto status = static_cast<std::int64_t>(notifications->authorizationStatus());
    // The desktop never leaves the status undetermined, so nobody is asked.
    co_return isAllowed(status);
}

Task<void> removeDelivered(std::shared_ptr<DesktopNotifications> notifications, Identifier threadID) {
    notifications->remove(requestIdentifiersForThread(notifications->delivered(), threadID.base64URLEncodedString()));
    co_return;
}

Task<void> showLocalNotification(std::shared_ptr<DesktopNotifications> notifications, std::string title,
                                 std::string body, std::optional<std::string> threadIdentifier,
                                 std::map<std::string, std::string> userInfo) {
    auto status = static_cast<std::int64_t>(notifications->authorizationStatus());
    if (!isAllowed(status)) {
        auto asking = requestPermission(notifications);
        bool granted = co_await std::move(asking);
        if (!granted) co_return;
    }
    notifications->show(title, body, threadIdentifier, userInfo);
}

Task<bool> schedule(std::shared_ptr<BackgroundTaskScheduler> scheduler, std::string identifier,
                    BackgroundTaskOptions options) {
    auto error = scheduler->submit(identifier, options);
    if (!error) {
        logger().debug("schedule background task:", {logPublic("id", identifier)});
        co_return true;
    }
    auto code = static_cast<std::int64_t>(*error);
    logger().error("schedule background task failed:",
                   {logPublic("id", identifier), logPublic("error", schedulerErrorText(code).value_or("unknown"))});
    co_return false;
}

Task<void> cancelRequests(std::shared_ptr<BackgroundTaskScheduler> scheduler) {
    scheduler->cancelAllTaskRequests();
    co_return;
}

void copyToClipboard(const std::string& text) {
    auto installed = clipboard().access([](std::optional<Clipboard>& value) { return value; });
    if (installed && installed->setText) installed->setText(text);
}

void copyLinksToClipboard(const std::vector<URL>& urls) {
    auto installed = clipboard().access([](std::optional<Clipboard>& value) { return value; });
    if (installed && installed->setURLs) installed->setURLs(urls);
}

NotificationObserverToken observeDefault(std::optional<std::string> name, const void* object,
                                         NotificationCenter::Handler handler) {
    return NotificationCenter::defaultCenter()->addObserver(std::move(name), object, nullptr, std::move(handler));
}

void postDefault(std::string name, const void* object, std::any userInfo) {
    NotificationCenter::defaultCenter()->post(Notification{std::move(name), object, std::move(userInfo)});
}

AnyPublisher<bool, Never> activityPublisher(const std::shared_ptr<SystemState>& state) {
    return eraseToAnyPublisher(state->activity | removeDuplicates());
}

}  // namespace

void installClipboard(Clipboard installed) {
    clipboard().access([&](std::optional<Clipboard>& value) { value = std::move(installed); });
}

ApplicationClient ApplicationClient::system() {
    auto state = std::make_shared<SystemState>();
    std::weak_ptr<SystemState> weak = state;
    auto observe = [&](std::string_view name, std::function<void()> action) {
        state->observers.push_back(state->center->addObserver(std::string(name), nullptr, nullptr,
                                                              [action](const Notification&) { action(); }));
    };
    observe(NotificationName::applicationDidBecomeActive, [weak] {
        if (auto alive = weak.lock()) alive->activity->send(true);
    });
    observe(NotificationName::applicationWillTerminate, [weak] {
        if (auto alive = weak.lock()) alive->activity->send(false);
    });
    observe(NotificationName::calendarDayChanged, [weak] {
        if (auto alive = weak.lock()) alive->dayChanges->send(true);
    });
    observe(NotificationName::powerStateDidChange, [weak] {
        if (auto alive = weak.lock()) alive->powerChanges->send(true);
    });
    state->dayChangeMonitor = SystemServices::DayChangeMonitor::start(state->center);

    auto todayPublisher = eraseToAnyPublisher(state->dayChanges | merge(activityPublisher(state)) |
                                              map([](bool) { return quoril::ApplicationClient::today(true); }) |
                                              removeDuplicates());

    auto release = DeviceFacts::osRelease();
    ApplicationClient client;
    client.deviceModel = [] { return DeviceFacts::modelFamily(DeviceFacts::productName()); };
    client.osVersion = [release] { return release.versionID; };
    client.osNameAndVersion = [release] { return DeviceFacts::nameAndVersion(release.id, release.versionID); };
    client.systemLanguage = [] { return DeviceFacts::systemLanguage(); };
    client.totalAvailableMemory = [] { return DeviceFacts::physicalMemory(); };
    client.isActivePublisher = [state] { return activityPublisher(state); };
    client.isActive = [state] { return activityPublisher(state) | asyncValues(); };
    client.isLowPowerModeEnabled = [state] {
        auto changes = state->powerChanges | map([](bool) { return SystemServices::isLowPowerModeEnabled(); });
        return eraseToAnyPublisher(std::make_shared<Just<bool>>(SystemServices::isLowPowerModeEnabled()) |
                                   merge(eraseToAnyPublisher(std::move(changes))));
    };
    // The desktop reports no thermal pressure to applications.
    client.thermalState = [] { return AnyPublisher<ThermalState, Never>(std::make_shared<Just<ThermalState>>(ThermalState::nominal)); };
    client.todayPublisher = [todayPublisher] { return todayPublisher; };
    client.today = [todayPublisher] { return todayPublisher | asyncValues(); };
    client.appIcon = [state] { return currentIcon(state); };
    client.appIconPublisher = [state] { return iconPublisher(state); };
    client.openURL = [](URL url) { return openLink(std::move(url)); };
    client.openFileURL = [state](URL url, std::vector<SecurityScopedBookmark> bookmarks) {
        return postOpenFile(state->center, std::move(url), std::move(bookmarks));
    };
    // The desktop has no per-application settings pages to open.
    client.openNotificationsSettings = [] { return nothing(); };
    client.openSettings = [] { return nothing(); };
    client.copyText = [](std::string text) { copyToClipboard(text); };
    client.copyURLs = [](std::vector<URL> urls) { copyLinksToClipboard(urls); };
    // Remote notifications need a push service this platform lacks.
    client.registerForNotifications = [] { return nothing(); };
    client.requestNotificationsPermission = [state] { return requestPermission(state->notifications); };
    client.notificationsPermissions = [state] {
        auto notifications = state->notifications;
        auto read = [notifications](bool) {
            return permission(static_cast<std::int64_t>(notifications->authorizationStatus()));
        };
        auto becameActive = activityPublisher(state) | filter([](bool active) { return active; });
        return std::make_shared<Just<bool>>(true) | merge(eraseToAnyPublisher(std::move(becameActive))) | map(read) |
               asyncValues();
    };
    client.removeDeliveredNotificationForThreadID = [state](Identifier id) {
        return removeDelivered(state->notifications, std::move(id));
    };
    client.registerBackgroundTask = [state](std::string identifier, std::function<void(BackgroundTask)> handler) {
        return state->scheduler->registerTask(identifier, std::move(handler));
    };
    client.unregisterAllBackgroundTasks = [state] { return cancelRequests(state->scheduler); };
    client.scheduleBackgroundTask = [state](std::string identifier, BackgroundTaskOptions options) {
        return schedule(state->scheduler, std::move(identifier), options);
    };
    // No review prompt, intent donation or haptic engine exists on the desktop.
    client.requestAppReview = [] { return nothing(); };
    client.sendSupportEmailViaMailApp = [](std::string subject) { return sendSupportMail(std::move(subject)); };
    client.setNewAppIcon = [state](AppIcon icon) { return changeIcon(state, icon); };
    client.donateIntent = [](AppIntent intent) {
        logger().debug("donation unsupported", {logPublic("spaceID", intent.spaceID.description())});
    };
    client.deleteAllDonatedIntents = [] { return nothing(); };
    client.prepareHapticFeedback = [](HapticFeedback) {};
    client.playHapticFeedback = [](HapticFeedback) {};
    client.addNotificationObserver = observeDefault;
    client.postNotification = postDefault;
    client.scheduleLocalNotification = [state](std::string title, std::string body,
                                               std::optional<std::string> threadIdentifier,
                                               std::map<std::string, std::string> userInfo) {
        return showLocalNotification(state->notifications, std::move(title), std::move(body),
                                     std::move(threadIdentifier), std::move(userInfo));
    };
    client.setIdleTimerDisabled = [state](bool disabled) { return state->idleTimer->setIdleTimerDisabled(disabled); };
    return client;
}

ApplicationClient ApplicationClient::alwaysActive() {
    auto active = CurrentValueSubject<bool, Never>::make(true);
    auto silentDays = PassthroughSubject<DayDate, Never>::make();
    auto silentIcons = PassthroughSubject<AppIcon, Never>::make();

    ApplicationClient client;
    client.deviceModel = [] { return std::string("Test"); };
    client.osVersion = [] { return std::string("1.0.0"); };
    client.osNameAndVersion = [] { return std::string("test-1.0.0"); };
    client.systemLanguage = [] { return std::string("English (US)"); };
    client.totalAvailableMemory = [] { return std::uint64_t{4294967296}; };
    client.isActivePublisher = [active] { return AnyPublisher<bool, Never>(active); };
    client.isActive = [active] { return active | asyncValues(); };
    client.isLowPowerModeEnabled = [] { return AnyPublisher<bool, Never>(std::make_shared<Just<bool>>(false)); };
    client.thermalState = [] {
        return AnyPublisher<ThermalState, Never>(std::make_shared<Just<ThermalState>>(ThermalState::nominal));
    };
    client.todayPublisher = [silentDays] { return AnyPublisher<DayDate, Never>(silentDays); };
    client.today = [silentDays] { return silentDays | asyncValues(); };
    client.appIcon = [] { return answer(AppIcon::defaultIcon); };
    client.appIconPublisher = [silentIcons] { return AnyPublisher<AppIcon, Never>(silentIcons); };
    client.openURL = [](URL) { return nothing(); };
    client.openFileURL = [](URL, std::vector<SecurityScopedBookmark>) { return answer(false); };
    client.openNotificationsSettings = [] { return nothing(); };
    client.openSettings = [] { return nothing(); };
    client.copyText = [](std::string) {};
    client.copyURLs = [](std::vector<URL>) {};
    client.registerForNotifications = [] { return nothing(); };
    client.requestNotificationsPermission = [] { return answer(true); };
    client.notificationsPermissions = [] {
        return std::make_shared<Just<NotificationsPermission>>(NotificationsPermission::authorized) | asyncValues();
    };
    client.removeDeliveredNotificationForThreadID = [](Identifier) { return nothing(); };
    client.registerBackgroundTask = [](std::string, std::function<void(BackgroundTask)>) { return false; };
    client.unregisterAllBackgroundTasks = [] { return nothing(); };
    client.scheduleBackgroundTask = [](std::string, BackgroundTaskOptions) { return answer(false); };
    client.requestAppReview = [] { return nothing(); };
    client.sendSupportEmailViaMailApp = [](std::string) { return nothing(); };
    client.setNewAppIcon = [](AppIcon) { return nothing(); };
    client.donateIntent = [](AppIntent) {};
    client.deleteAllDonatedIntents = [] { return nothing(); };
    client.prepareHapticFeedback = [](HapticFeedback) {};
    client.playHapticFeedback = [](HapticFeedback) {};
    client.addNotificationObserver = [](std::optional<std::string>, const void*, NotificationCenter::Handler) {
        return NotificationObserverToken{};
    };
    client.postNotification = [](std::string, const void*, std::any) {};
    client.scheduleLocalNotification = [](std::string, std::string, std::optional<std::string>,
                                          std::map<std::string, std::string>) { return nothing(); };
    client.setIdleTimerDisabled = [](bool) { return nothing(); };
    return client;
}

}  // namespace quoril::ApplicationClient
