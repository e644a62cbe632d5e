#include "ApplicationStore/Helpers/NotificationLinks.hpp"

namespace quoril::ApplicationStore {

std::optional<AppURL> appURL(const Models::Notification& notification) {
    const auto& value = notification.type.value;
    auto item = notification.itemID();
    if (std::holds_alternative<Models::AddItemToSpaceNotification>(value)) {
        auto space = notification.spaceID();
        if (item && space) return AppURL::DirectLinkToItemInSpace{*space, *item};
        if (item) return AppURL::DirectLinkToItem{*item};
        if (space) return AppURL::DirectLinkToSpace{*space};
        return std::nullopt;
    }
    if (std::holds_alternative<Models::CreateAttachmentNotification>(value) ||
        std::holds_alternative<Models::UpdateAttachmentNotification>(value)) {
        if (item) return AppURL::DirectLinkToItem{*item};
    }
    return std::nullopt;
}

}  // namespace quoril::ApplicationStore
