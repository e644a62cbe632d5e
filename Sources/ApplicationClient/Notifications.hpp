#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationClient {

enum class NotificationsPermission { notDetermined, denied, authorized };

inline bool canReceiveNotifications(NotificationsPermission permission) {
    return permission == NotificationsPermission::authorized;
}
inline bool canShowNotificationsPrompt(NotificationsPermission permission) {
    return permission == NotificationsPermission::notDetermined;
}

// The platform's authorization states (their numeric values); any other value counts as denied.
enum class NotificationAuthorizationStatus : std::int64_t {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    provisional = 3,
    ephemeral = 4,
};

NotificationsPermission permission(std::int64_t status);
bool isAllowed(std::int64_t status);

// One notification shown by this process.
struct DeliveredNotification {
    std::string requestIdentifier;
    std::optional<std::string> threadIdentifier;
    std::map<std::string, std::string> userInfo;
};

// The notifications for a thread: its thread identifier, else "item_id", else "space_id" in the user info.
std::vector<std::string> requestIdentifiersForThread(const std::vector<DeliveredNotification>& delivered,
                                                     std::string_view threadID);

// The desktop's notification server (libnotify) with our own list of what this process has shown, since
// the server keeps none that a client can read. Thread-safe.
class DesktopNotifications {
public:
    // The application name the server shows.
    static std::shared_ptr<DesktopNotifications> shared(const std::string& applicationName);
    ~DesktopNotifications();

    // Authorized when a notification server answers; denied otherwise. Never "not determined": the desktop
    // asks nobody.
    NotificationAuthorizationStatus authorizationStatus();
    // Shows a notification with the desktop's default sound; false when the server refused it.
    bool show(const std::string& title, const std::string& body, const std::optional<std::string>& threadID,
              const std::map<std::string, std::string>& userInfo);
    std::vector<DeliveredNotification> delivered();
    void remove(const std::vector<std::string>& requestIdentifiers);

    explicit DesktopNotifications(std::string applicationName);
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

private:
    struct Shown;
    std::string applicationName_;
    std::mutex mutex_;
    bool isInitialized_ = false;
    std::vector<std::unique_ptr<Shown>> shown_;
};

}  // namespace quoril::ApplicationClient
