#include "Database/Publishers/AttachmentPublishers.hpp"

#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Platform/Reactive/CombineLatest.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;

namespace {

Arguments itemArgument(const Identifier& itemID) {
    return {{"item_id", sqliteValue(itemID)}};
}

// The item of the row, or none when there is no row or it does not decode (logged).
AnyPublisher<std::optional<Models::Item>> itemLookup(const Identifier& id, const std::shared_ptr<Database>& database) {
    return QueryPublishers::first(QueryPublishers::decodableRecords<ItemTable>(
        database, ItemTable::getForIDSQL(), "item-skipped", {{"id", sqliteValue(id)}}));
}

AnyPublisher<std::optional<Models::Attachment>> firstDecodableAttachment(const Identifier& id,
                                                                         const std::shared_ptr<Database>& database) {
    return QueryPublishers::rows(database, AttachmentTable::getForIDSQL(), {{"id", sqliteValue(id)}}) |
           map([](const Rows& result) -> std::optional<Models::Attachment> {
               for (const auto& row : result) {
                   try {
                       return AttachmentTable::fromRow(row);
                   } catch (const std::exception&) {
                       // The next row may decode.
                   }
               }
               return std::nullopt;
           });
}

std::string notificationsSQL(std::optional<std::int64_t> limit) {
    return "SELECT n.*\nFROM notifications n\nJOIN items i ON json_extract(n.type, '$.item_id') = i.id\n"
           "ORDER BY n.created_at DESC, n.id DESC\n" +
           limitClause(limit);
}

}  // namespace

namespace AttachmentsPublisher {

AnyPublisher<Models::Attachments> attachments(const Identifier& itemID, const std::shared_ptr<Database>& database) {
    auto own = QueryPublishers::records<AttachmentTable>(database, AttachmentTable::getAllForItemIDSQL(),
                                                         itemArgument(itemID)) |
               removeDuplicates();
    auto linking = QueryPublishers::records<AttachmentTable>(database, AttachmentTable::getAllLinkedToItemIDSQL(),
                                                             itemArgument(itemID)) |
                   removeDuplicates();
    return std::move(own) | combineLatest(std::move(linking)) | map([itemID](auto lists) {
               auto& [ownList, linkingList] = lists;
               ownList.insert(ownList.end(), std::make_move_iterator(linkingList.begin()),
                              std::make_move_iterator(linkingList.end()));
               return Models::Attachments(itemID, ownList);
           }) |
           removeDuplicates();
}

AnyPublisher<std::vector<Models::Attachment>> thumbnails(const Identifier& itemID,
                                                         const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<AttachmentTable>(database, ItemTable::getThumbnailsForIDSQL(),
                                                     {{"id", sqliteValue(itemID)}}) |
           removeDuplicates();
}

AnyPublisher<std::optional<Models::Attachment>> attachmentOrNil(const Identifier& id,
                                                                const std::shared_ptr<Database>& database) {
    return firstDecodableAttachment(id, database) | removeDuplicates();
}

AnyPublisher<Models::Attachment> attachment(const Identifier& id, const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(firstDecodableAttachment(id, database)) | removeDuplicates();
}

AnyPublisher<std::vector<Models::Attachment>> attachmentsNeedingUploadEncoding(const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<AttachmentTable>(database, AttachmentTable::getAllNeedingUploadEncodingSQL()) |
           removeDuplicates();
}

}  // namespace AttachmentsPublisher

namespace ItemsPublisher {

AnyPublisher<std::optional<Models::Item>> itemOrNil(const Identifier& id, const std::shared_ptr<Database>& database) {
    return itemLookup(id, database);
}

AnyPublisher<Models::Item> item(const Identifier& id, const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(itemLookup(id, database));
}

AnyPublisher<Models::ItemWithAttachments> itemWithAttachments(const Identifier& id,
                                                              const std::shared_ptr<Database>& database) {
    return itemLookup(id, database) | combineLatest(AttachmentsPublisher::attachments(id, database)) |
           compactMap([](auto latest) -> std::optional<Models::ItemWithAttachments> {
               auto& [found, grouped] = latest;
               if (!found) return std::nullopt;
               return Models::ItemWithAttachments(std::move(*found), grouped);
           }) |
           removeDuplicates();
}

AnyPublisher<std::vector<Identifier>> idsWithActiveDownloads(const std::shared_ptr<Database>& database) {
    return QueryPublishers::lenientIDs(QueryPublishers::rows(database, "SELECT item_id FROM downloads;"), "item_id");
}

}  // namespace ItemsPublisher

namespace ItemMembershipsPublisher {
AnyPublisher<Models::ItemMembership> itemMembership(const Identifier& itemID, const Identifier& spaceID,
                                                    const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(QueryPublishers::first(QueryPublishers::records<ItemMembershipTable>(
        database, "SELECT *\nFROM item_memberships\nWHERE space_id=:space_id\nAND item_id=:item_id\nLIMIT 1;",
        {{"space_id", sqliteValue(spaceID)}, {"item_id", sqliteValue(itemID)}})));
}
}  // namespace ItemMembershipsPublisher

namespace NotificationsPublisher {
AnyPublisher<std::vector<Models::Notification>> all(std::optional<std::int64_t> limit,
                                                    const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<NotificationTable>(database, notificationsSQL(limit)) |
           map([](std::vector<Models::Notification> notifications) {
               std::erase_if(notifications, [](const auto& notification) { return !notification.isKnownType(); });
               return notifications;
           }) |
           removeDuplicates();
}
}  // namespace NotificationsPublisher

}  // namespace quoril::Database
