#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/ItemMembership.hpp"
#include "Models/Spaces/ItemWithAttachments.hpp"
#include "Models/Accounts/Notification.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Change-driven queries of attachments, items, memberships and notifications for screens and side effects.
namespace quoril::Database {

namespace AttachmentsPublisher {

// The item's own attachments, then those that link to it, grouped by role; sent once both lists have been
// read, then whenever the grouping changes.
AnyPublisher<Models::Attachments> attachments(const Identifier& itemID, const std::shared_ptr<Database>& database);
// The thumbnails (with a file) of the item's attachments; sent when they change.
AnyPublisher<std::vector<Models::Attachment>> thumbnails(const Identifier& itemID,
                                                         const std::shared_ptr<Database>& database);
// The first row of the attachment that decodes, or none; rows that do not decode are skipped.
AnyPublisher<std::optional<Models::Attachment>> attachmentOrNil(const Identifier& id,
                                                                const std::shared_ptr<Database>& database);
// The same, silent while there is no attachment that decodes.
AnyPublisher<Models::Attachment> attachment(const Identifier& id, const std::shared_ptr<Database>& database);
// Attachments with a file whose upload encoding failed, oldest first.
AnyPublisher<std::vector<Models::Attachment>> attachmentsNeedingUploadEncoding(const std::shared_ptr<Database>& database);

}  // namespace AttachmentsPublisher

// The item publishers skip (and log) an item row that does not decode, as if the item were missing, and live
// on; a failing query ends them with its error.
namespace ItemsPublisher {

AnyPublisher<std::optional<Models::Item>> itemOrNil(const Identifier& id, const std::shared_ptr<Database>& database);
// Silent while the item is missing.
AnyPublisher<Models::Item> item(const Identifier& id, const std::shared_ptr<Database>& database);
// Silent while the item is missing; sent when the item or its attachments change.
AnyPublisher<Models::ItemWithAttachments> itemWithAttachments(const Identifier& id,
                                                              const std::shared_ptr<Database>& database);
// The item of every download, repeats kept, rows that are no identifier skipped.
AnyPublisher<std::vector<Identifier>> idsWithActiveDownloads(const std::shared_ptr<Database>& database);

}  // namespace ItemsPublisher

namespace ItemMembershipsPublisher {
// The item's membership of the space; silent while there is none.
AnyPublisher<Models::ItemMembership> itemMembership(const Identifier& itemID, const Identifier& spaceID,
                                                    const std::shared_ptr<Database>& database);
}  // namespace ItemMembershipsPublisher

namespace NotificationsPublisher {
// Notifications about existing items, newest first, at most limit of them (before those of unknown type are
// left out); sent when the list changes. A negative limit throws DatabaseLimitError.
AnyPublisher<std::vector<Models::Notification>> all(std::optional<std::int64_t> limit,
                                                    const std::shared_ptr<Database>& database);
}  // namespace NotificationsPublisher

}  // namespace quoril::Database
