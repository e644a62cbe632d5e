#include "ApplicationClient/Notifications.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationClient {
namespace {

TEST(NotificationsPermission, StatusMapping) {
    struct Row {
        std::int64_t status;
        NotificationsPermission permission;
        bool allowed;
    };
    for (auto row : std::vector<Row>{{0, NotificationsPermission::notDetermined, false},
                                     {1, NotificationsPermission::denied, false},
                                     {2, NotificationsPermission::authorized, true},
                                     {3, NotificationsPermission::authorized, true},
                                     {4, NotificationsPermission::authorized, true},
                                     {5, NotificationsPermission::denied, false},
                                     {-1, NotificationsPermission::denied, false}}) {
        EXPECT_EQ(permission(row.status), row.permission) << row.status;
        EXPECT_EQ(isAllowed(row.status), row.allowed) << row.status;
    }
    EXPECT_TRUE(canReceiveNotifications(NotificationsPermission::authorized));
    EXPECT_FALSE(canReceiveNotifications(NotificationsPermission::notDetermined));
    EXPECT_TRUE(canShowNotificationsPrompt(NotificationsPermission::notDetermined));
    EXPECT_FALSE(canShowNotificationsPrompt(NotificationsPermission::denied));
}

TEST(DeliveredNotifications, ThreadThenItemThenSpaceIdentifier) {
    std::vector<DeliveredNotification> delivered{
        {"by-thread", "space-1", {}},
        {"by-item", "other", {{"item_id", "space-1"}}},
        {"by-space", std::nullopt, {{"space_id", "space-1"}}},
        {"unrelated", "space-2", {{"space_id", "space-2"}, {"item_id", "x"}}},
        {"other-key", std::nullopt, {{"thread", "space-1"}}},
    };
    EXPECT_EQ(requestIdentifiersForThread(delivered, "space-1"),
              (std::vector<std::string>{"by-thread", "by-item", "by-space"}));
    EXPECT_TRUE(requestIdentifiersForThread(delivered, "none").empty());
}

}  // namespace
}  // namespace quoril::ApplicationClient
