#include "ApplicationStore/Helpers/NotificationLinks.hpp"

#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Models::Testing::identifier;

Models::Notification notification(Models::NotificationType::Value type) {
    return Models::Notification{identifier("bm90"), Models::NotificationType{std::move(type)},
                                Models::Testing::dateAt(1)};
}

TEST(NotificationLinks, EachKindLeadsToItsLink) {
    auto item = identifier("aXRlbQ");
    auto space = identifier("c3BhY2U");
    Models::AttachmentNotification attachment{1, identifier("ZGV2"), std::nullopt, item, identifier("YXR0")};
    EXPECT_EQ(
        appURL(notification(Models::AddItemToSpaceNotification{1, identifier("ZGV2"), std::nullopt, item, space})),
        AppURL(AppURL::DirectLinkToItemInSpace{space, item}));
    // An attachment notification never links to the space.
    EXPECT_EQ(appURL(notification(Models::CreateAttachmentNotification{attachment})),
              AppURL(AppURL::DirectLinkToItem{item}));
    EXPECT_EQ(appURL(notification(Models::UpdateAttachmentNotification{attachment})),
              AppURL(AppURL::DirectLinkToItem{item}));
    EXPECT_EQ(appURL(notification(
                  Models::NotificationType::Unknown{JSON::dictionary({{"type", "x"}, {"item_id", "aXRlbQ"}})})),
              std::nullopt);
}

TEST(NotificationLinks, KeyedDictionaryKeepsTheLastOfAKey) {
    struct Entry {
        int key;
        std::string value;
    };
    auto keyed =
        dictionary(std::vector<Entry>{{1, "a"}, {1, "b"}, {1, "c"}}, [](const Entry& entry) { return entry.key; });
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.at(1).value, "c");
    EXPECT_TRUE(dictionary(std::vector<Entry>{}, [](const Entry& entry) { return entry.key; }).empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
