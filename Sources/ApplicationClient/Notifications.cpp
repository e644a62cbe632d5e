#include "ApplicationClient/Notifications.hpp"

#include "Identifier/Identifier.hpp"

#include <libnotify/notify.h>

#include <algorithm>

namespace quoril::ApplicationClient {

NotificationsPermission permission(std::int64_t status) {
    switch (static_cast<NotificationAuthorizationStatus>(status)) {
        case NotificationAuthorizationStatus::notDetermined: return NotificationsPermission::notDetermined;
        case NotificationAuthorizationStatus::denied: return NotificationsPermission::denied;
        case NotificationAuthorizationStatus::authorized:
        case NotificationAuthorizationStatus::provisional:
        case NotificationAuthorizationStatus::ephemeral: return NotificationsPermission::authorized;
    }
    return NotificationsPermission::denied;
}

bool isAllowed(std::int64_t status) {
    return permission(status) == NotificationsPermission::authorized;
}

std::vector<std::string> requestIdentifiersForThread(const std::vector<DeliveredNotification>& delivered,
                                                     std::string_view threadID) {
    std::vector<std::string> identifiers;
    for (const auto& notification : delivered) {
        auto matches = [&](const char* key) {
            auto found = notification.userInfo.find(key);
            return found != notification.userInfo.end() && found->second == threadID;
        };
        if (notification.threadIdentifier == threadID || matches("item_id") || matches("space_id")) {
            identifiers.push_back(notification.requestIdentifier);
        }
    }
    return identifiers;
}

struct DesktopNotifications::Shown {
    DeliveredNotification record;
    NotifyNotification* notification;
};

std::shared_ptr<DesktopNotifications> DesktopNotifications::shared(const std::string& applicationName) {
    static auto notifications = std::make_shared<DesktopNotifications>(applicationName);
    return notifications;
}

DesktopNotifications::DesktopNotifications(std::string applicationName)
    : applicationName_(std::move(applicationName)) {}

DesktopNotifications::~DesktopNotifications() {
    for (auto& shown : shown_) g_object_unref(shown->notification);
}

NotificationAuthorizationStatus DesktopNotifications::authorizationStatus() {
    std::lock_guard guard(mutex_);
    if (!isInitialized_) isInitialized_ = notify_init(applicationName_.c_str());
    if (!isInitialized_) return NotificationAuthorizationStatus::denied;
    char* name = nullptr;
    gboolean answered = notify_get_server_info(&name, nullptr, nullptr, nullptr);
    g_free(name);
    return answered ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
}

bool DesktopNotifications::show(const std::string& title, const std::string& body,
                                const std::optional<std::string>& threadID,
                                const std::map<std::string, std::string>& userInfo) {
    std::lock_guard guard(mutex_);
    if (!isInitialized_) isInitialized_ = notify_init(applicationName_.c_str());
    if (!isInitialized_) return false;
    NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    notify_notification_set_hint(notification, "sound-name", g_variant_new_string("message-new-instant"));
    GError* error = nullptr;
    if (!notify_notification_show(notification, &error)) {
        if (error) g_error_free(error);
        g_object_unref(notification);
        return false;
    }
    auto identifier = Identifier::random(16).base64URLEncodedString();
    shown_.push_back(std::make_unique<Shown>(Shown{{identifier, threadID, userInfo}, notification}));
    return true;
}

std::vector<DeliveredNotification> DesktopNotifications::delivered() {
    std::lock_guard guard(mutex_);
    std::vector<DeliveredNotification> records;
    for (const auto& shown : shown_) records.push_back(shown->record);
    return records;
}

void DesktopNotifications::remove(const std::vector<std::string>& requestIdentifiers) {
    std::lock_guard guard(mutex_);
    auto removed = std::stable_partition(shown_.begin(), shown_.end(), [&](const auto& shown) {
        return std::find(requestIdentifiers.begin(), requestIdentifiers.end(), shown->record.requestIdentifier) ==
               requestIdentifiers.end();
    });
    for (auto it = removed; it != shown_.end(); ++it) {
        notify_notification_close((*it)->notification, nullptr);
        g_object_unref((*it)->notification);
    }
    shown_.erase(removed, shown_.end());
}

}  // namespace quoril::ApplicationClient
