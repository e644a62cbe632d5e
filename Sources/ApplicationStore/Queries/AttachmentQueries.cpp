#include "ApplicationStore/Queries/AttachmentQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "ApplicationStore/Helpers/StreamedTurnMerge.hpp"
#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/SetFailureType.hpp"
#include "Platform/Reactive/SwitchToLatest.hpp"
#include "Platform/Reactive/Throttle.hpp"
#include "Platform/Reactive/TryMap.hpp"
#include "SQLite/SQLiteValue.hpp"

#include <algorithm>
#include <chrono>

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;
using QueryPolicies::silently;

using Models::Attachment;
using Models::ThumbnailQuality;

// Made once, on first use, for the life of the process.
const std::shared_ptr<Scheduler>& attachmentPublisherScheduler() {
    static const std::shared_ptr<Scheduler> scheduler =
        ExecutorScheduler::make(makeSerialQueue("app.velmora.application-store.attachment-publisher"));
    return scheduler;
}

bool hasLocalFile(const Attachment& attachment) {
    return attachment.file && attachment.file->relativePath;
}

AnyPublisher<SQLite::Rows> rowsForAttachment(const SharedDatabase& database, std::string_view table,
                                             const Identifier& attachmentID) {
    return database->publisher("SELECT * FROM " + std::string(table) + " WHERE attachment_id=:attachment_id;",
                               {{"attachment_id", SQLite::sqliteValue(attachmentID)}});
}

// The first row of an in-progress table as a record, or none; throttled to one value per 400 ms, the newest kept.
template <typename Record>
AnyPublisher<std::optional<Record>> throttledFirstRow(const SharedDatabase& database, std::string_view table,
                                                      const Identifier& attachmentID,
                                                      const std::shared_ptr<Scheduler>& scheduler) {
    return eraseToAnyPublisher(rowsForAttachment(database, table, attachmentID) |
                               tryMap([](const SQLite::Rows& rows) -> std::optional<Record> {
                                   if (rows.empty()) return std::nullopt;
                                   return Database::RecordTable<Record>::fromRow(rows.front());
                               }) |
                               throttle(std::chrono::milliseconds(400), scheduler, true) | removeDuplicates());
}

}  // namespace

std::optional<Models::Item> firstItem(const Identifier& spaceID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getFirstItemForID(spaceID, database); });
}

std::vector<Models::Item> items(const std::vector<Identifier>& itemIDs, std::optional<std::int64_t> limit,
                                Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::ItemTable::getForIDs(itemIDs, limit, database); });
}

std::optional<Models::ItemMembership> itemMembership(const Identifier& itemID, const Identifier& spaceID,
                                                     Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::ItemMembershipTable::getForSpaceID(spaceID, itemID, database); });
}

std::int64_t countOfItems(const Models::Item& createdSameDayAs, const std::vector<Identifier>& itemIDs,
                          Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::ItemTable::getCount(createdSameDayAs, itemIDs, database); });
}

std::optional<Attachment> attachment(const Identifier& attachmentID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::AttachmentTable::getForID(attachmentID, database); });
}

std::optional<Attachment> originalAttachment(const Identifier& itemID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::AttachmentTable::getOriginalForItemID(itemID, database); });
}

std::optional<Attachment> thumbnailAttachment(const Identifier& itemID, ThumbnailQuality desiredQuality,
                                              Database::DatabaseProtocol& database) {
    auto original = originalAttachment(itemID, database);
    if (!original) return std::nullopt;
    auto thumbnails =
        orEmpty([&] { return Database::AttachmentTable::getAllThumbnailsForAttachmentWithID(original->id, database); });
    std::erase_if(thumbnails, [](const Attachment& thumbnail) { return !thumbnail.isLocalThumbnail(); });
    auto first = [&](auto&& predicate) -> std::optional<Attachment> {
        auto found = std::find_if(thumbnails.begin(), thumbnails.end(), predicate);
        if (found == thumbnails.end()) return std::nullopt;
        return *found;
    };
    if (desiredQuality == ThumbnailQuality::standard) {
        if (auto found = first([](const Attachment& a) { return a.isDefaultThumbnail(); })) return found;
    }
    if (auto found = first([](const Attachment& a) { return a.isLowQualityThumbnail(); })) return found;
    if (thumbnails.empty()) return std::nullopt;
    return thumbnails.front();
}

AnyPublisher<std::optional<Models::Item>, Never> firstItemPublisher(const Identifier& spaceID,
                                                                    const SharedDatabase& database) {
    using Result = AnyPublisher<std::optional<Models::Item>, Never>;
    auto lists = Database::SpacesPublisher::orderedItemIDs(spaceID, database) | replaceError(std::vector<Identifier>{});
    return eraseToAnyPublisher(
        std::move(lists) | map([database](const std::vector<Identifier>& itemIDs) -> Result {
            if (itemIDs.empty()) {
                return Result(std::make_shared<Just<std::optional<Models::Item>>>(std::nullopt));
            }
            // The item publisher does not fail; it is silent while the row is missing.
            return silently(
                eraseToAnyPublisher(Database::ItemsPublisher::item(itemIDs.front(), database) |
                                    map([](const Models::Item& item) { return std::optional<Models::Item>(item); })));
        }) |
        switchToLatest());
}

AnyPublisher<Models::ItemMembership, Never> itemMembershipPublisher(const Identifier& itemID, const Identifier& spaceID,
                                                                    const SharedDatabase& database) {
    return silently(Database::ItemMembershipsPublisher::itemMembership(itemID, spaceID, database));
}

AnyPublisher<Models::Attachments, Never> attachmentsPublisher(const Identifier& itemID,
                                                              const SharedDatabase& database) {
    return eraseToAnyPublisher(Database::AttachmentsPublisher::attachments(itemID, database) |
                               replaceError(Models::Attachments(itemID, {})));
}

AnyPublisher<std::vector<Attachment>, Never> thumbnailsPublisher(const Identifier& itemID,
                                                                 const SharedDatabase& database) {
    return eraseToAnyPublisher(Database::AttachmentsPublisher::thumbnails(itemID, database) |
                               replaceError(std::vector<Attachment>{}));
}

AnyPublisher<std::optional<Attachment>, Never> attachmentOrNilPublisher(const Identifier& attachmentID,
                                                                        const SharedDatabase& database) {
    return eraseToAnyPublisher(Database::AttachmentsPublisher::attachmentOrNil(attachmentID, database) |
                               replaceError(std::optional<Attachment>{}));
}

AnyPublisher<std::optional<Attachment>, Never> thumbnailPublisher(const Identifier& itemID,
                                                                  ThumbnailQuality desiredQuality,
                                                                  const SharedDatabase& database) {
    return eraseToAnyPublisher(
        Database::AttachmentsPublisher::thumbnails(itemID, database) | replaceError(std::vector<Attachment>{}) |
        map([desiredQuality](const std::vector<Attachment>& thumbnails) -> std::optional<Attachment> {
            auto sorted = thumbnails;
            std::stable_sort(sorted.begin(), sorted.end(), [](const Attachment& left, const Attachment& right) {
                return left.createdAt > right.createdAt;
            });
            auto first = [&](auto&& predicate) -> std::optional<Attachment> {
                auto found = std::find_if(sorted.begin(), sorted.end(), predicate);
                if (found == sorted.end()) return std::nullopt;
                return *found;
            };
            if (desiredQuality == ThumbnailQuality::standard) {
                if (auto found = first([](const Attachment& a) { return a.isDefaultThumbnail() && hasLocalFile(a); })) {
                    return found;
                }
            }
            if (auto found = first([](const Attachment& a) { return a.isLowQualityThumbnail() && hasLocalFile(a); })) {
                return found;
            }
            if (thumbnails.empty()) return std::nullopt;
            return thumbnails.front();
        }));
}

AnyPublisher<Attachment, Never> attachmentPublisher(const Identifier& attachmentID,
                                                    Scheduler::Stride throttlingInterval,
                                                    const SharedDatabase& database,
                                                    std::shared_ptr<Scheduler> scheduler) {
    if (!scheduler) scheduler = attachmentPublisherScheduler();
    using Cloud = std::optional<Models::InProgressSmartDocumentUpload>;
    using Local = std::optional<Models::SmartDocumentNeedingLocalLLM>;
    using Turns = std::vector<Models::StreamingRemoteTurn>;

    auto stored =
        database->publisher(Database::AttachmentTable::getForIDSQL(), {{"id", SQLite::sqliteValue(attachmentID)}}) |
        tryMap([](const SQLite::Rows& rows) -> std::optional<Attachment> {
            if (rows.empty()) return std::nullopt;
            return Database::AttachmentTable::fromRow(rows.front());
        }) |
        compactMap([](const std::optional<Attachment>& attachment) { return attachment; }) | removeDuplicates();
    auto cloud = throttledFirstRow<Models::InProgressSmartDocumentUpload>(
        database, "in_progress_smart_document_uploads", attachmentID, scheduler);
    auto local = throttledFirstRow<Models::SmartDocumentNeedingLocalLLM>(database, "smart_documents_needing_local_llm",
                                                                         attachmentID, scheduler);
    // A failed turn query counts as no turns from then on; it never ends the whole.
    auto turns = rowsForAttachment(database, "streaming_remote_turns", attachmentID) |
                 tryMap([](const SQLite::Rows& rows) {
                     Turns list;
                     for (const auto& row : rows) {
                         auto turn = Database::StreamingRemoteTurnTable::fromRow(row);
                         if (turn.turnData) list.push_back(std::move(turn));
                     }
                     return list;
                 }) |
                 replaceError(Turns{}) | throttle(throttlingInterval, scheduler, true) | removeDuplicates();
    auto turnsThatMayFail = eraseToAnyPublisher(std::move(turns) | setFailureType<std::exception_ptr>());

    using Four = std::tuple<Attachment, Cloud, Local, Turns>;
    auto merged = eraseToAnyPublisher(std::move(stored)) |
                  combineLatest(std::move(cloud), std::move(local), std::move(turnsThatMayFail)) |
                  map([](const Four& four) {
                      const auto& [attachment, cloud, local, turns] = four;
                      if (cloud && cloud->streamingContent) {
                          return applying(attachment, *cloud->streamingContent, cloud->metadata.messageID,
                                          cloud->metadata.assistantOutputID);
                      }
                      if (local && local->streamingContent) {
                          return applying(attachment, *local->streamingContent, local->metadata.messageID,
                                          local->metadata.assistantOutputID);
                      }
                      return applying(attachment, turns);
                  });
    return silently(eraseToAnyPublisher(std::move(merged)));
}

}  // namespace quoril::ApplicationStore
