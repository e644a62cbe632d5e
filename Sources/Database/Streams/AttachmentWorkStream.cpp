#include "Database/Streams/AttachmentWorkStream.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "CombineExtensions/Distinct.hpp"
#include "CombineExtensions/RetryIf.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/DatabaseLimit.hpp"
#include "Database/QueueRows.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/SwitchToLatest.hpp"
#include "Platform/Reactive/TryMap.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace quoril::Database::AttachmentsStream {

namespace {

using Attachments = std::vector<Models::Attachment>;
template <typename QueueRow>
using Pairs = std::vector<std::pair<QueueRow, Models::Attachment>>;

template <typename QueueRow>
Attachments attachmentsOf(Pairs<QueueRow> pairs) {
    Attachments attachments;
    attachments.reserve(pairs.size());
    for (auto& pair : pairs) attachments.push_back(std::move(pair.second));
    return attachments;
}

template <typename QueueRow>
bool sameQueueRows(const Pairs<QueueRow>& left, const Pairs<QueueRow>& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first; });
}

AsyncThrowingStream<Attachments> processing(const char* sql, std::optional<std::int64_t> limit,
                                            std::shared_ptr<Database> database) {
    using QueueRow = Models::AttachmentNeedingProcessing;
    if (limit && *limit < 0) throw DatabaseLimitError(*limit);
    auto resolve = [database, limit](const Rows& rows) -> Pairs<QueueRow> {
        const auto queued = queueRecords<RecordTable<QueueRow>>(rows, "attachment-needing-processing-skipped");
        try {
            return database->inTransaction([&](DatabaseProtocol& transaction) {
                Pairs<QueueRow> picked;
                for (const auto& row : queued) {
                    if (limit && static_cast<std::int64_t>(picked.size()) >= *limit) break;
                    try {
                        if (auto attachment = AttachmentTable::getForID(row.id, transaction)) {
                            picked.emplace_back(row, std::move(*attachment));
                        }
                    } catch (const std::exception& error) {
                        // Considered again at the next run.
                        databaseLog().error("attachment-needing-processing-unread",
                                            {logPublic("id", row.id.base64URLEncodedString()),
                                             logPrivate("error", std::string(error.what()))});
                    }
                }
                return picked;
            });
        } catch (const std::exception& error) {
            databaseLog().error("attachment-needing-processing-run", {logPrivate("error", std::string(error.what()))});
            return {};
        }
    };
    // Every batch is buffered, so nothing the distinct stage marks as delivered is ever dropped.
    return database->publisher(sql) | map(std::move(resolve)) |
           CombineExtensions::distinct([](const std::pair<QueueRow, Models::Attachment>& pair) { return pair.first; }) |
           map(attachmentsOf<QueueRow>) | AsyncExtensions::allAsyncValues();
}

}  // namespace

AsyncThrowingStream<Attachments> needingDownload(std::int64_t limit, std::shared_ptr<Database> database,
                                                 std::shared_ptr<Clock> clock) {
    using QueueRow = Models::AttachmentFileNeedingDownload;
    if (limit < 0) throw DatabaseLimitError(limit);
    auto resolve = [database, limit](const Rows& rows) -> std::optional<Pairs<QueueRow>> {
        const auto queued = queueRecords<RecordTable<QueueRow>>(rows, "file-needing-download-skipped");
        auto picked = database->inTransaction([&](DatabaseProtocol& transaction) {
            std::set<std::string> downloading;
            for (const auto& id : DownloadTable::getAllAttachmentIDs(transaction)) {
                downloading.insert(id.base64URLEncodedString());
            }
            Pairs<QueueRow> pairs;
            for (const auto& row : queued) {
                // User-initiated downloads are never held back by the limit.
                if (!AttachmentFileNeedingDownloadTable::isUserInitiated(row) &&
                    static_cast<std::int64_t>(pairs.size()) >= limit)
                    break;
                auto attachment = AttachmentTable::getForID(row.id, transaction);
                if (!attachment || !attachment->file) continue;
                pairs.emplace_back(row, std::move(*attachment));
            }
            std::erase_if(
                pairs, [&](const auto& pair) { return downloading.contains(pair.second.id.base64URLEncodedString()); });
            return pairs;
        });
        if (picked.empty()) return std::nullopt;
        return picked;
    };
    // Another process may hold the write lock for longer than the busy timeout: a later run gets through.
    auto isBusy = [](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            if (!SQLite::SQLiteError::busy.matches(failure)) return false;
            databaseLog().error("file-needing-download-busy", {logPrivate("error", std::string(failure.what()))});
            return true;
        } catch (...) {
            return false;
        }
    };
    // Each run of the query is resolved on its own, again after the pause while the database is busy; the
    // next run replaces one that waits.
    auto scheduler = ExecutorScheduler::make(database->sqlite()->publisherQueue(), std::move(clock));
    using Batch = std::optional<Pairs<QueueRow>>;
    auto run = [resolve = std::move(resolve), isBusy = std::move(isBusy), scheduler](Rows rows) -> AnyPublisher<Batch> {
        AnyPublisher<Rows> once = Just<Rows>(std::move(rows));
        return std::move(once) | tryMap(resolve) |
               CombineExtensions::retryIf(isBusy, Scheduler::Stride(retryPause), scheduler);
    };
    return database->publisher(AttachmentFileNeedingDownloadTable::getHighestPrioritySQL) | map(std::move(run)) |
           switchToLatest() |
           compactMap([](std::optional<Pairs<QueueRow>> batch) { return batch; }) |
           removeDuplicates(sameQueueRows<QueueRow>) | map(attachmentsOf<QueueRow>) | AsyncExtensions::allAsyncValues();
}

AsyncThrowingStream<Attachments> needingAdvancedTextExtraction(std::optional<std::int64_t> limit,
                                                               std::shared_ptr<Database> database) {
    return processing(AttachmentNeedingProcessingTable::getAllNeedingAdvancedTextExtractionSQL, limit,
                      std::move(database));
}

AsyncThrowingStream<Attachments> needingBackgroundSmartRename(std::optional<std::int64_t> limit,
                                                              std::shared_ptr<Database> database) {
    return processing(AttachmentNeedingProcessingTable::getAllNeedingBackgroundSmartRenameSQL, limit,
                      std::move(database));
}

AsyncThrowingStream<Attachments> needingBasicTextExtraction(std::shared_ptr<Database> database) {
    return processing(AttachmentNeedingProcessingTable::getAllNeedingBasicTextExtractionSQL, std::nullopt,
                      std::move(database));
}

AsyncThrowingStream<Attachments> needingSearchIndexing(std::optional<std::int64_t> limit,
                                                       std::shared_ptr<Database> database) {
    return processing(AttachmentNeedingProcessingTable::getAllNeedingSearchIndexingSQL, limit, std::move(database));
}

AsyncThrowingStream<Attachments> needingThumbnails(std::shared_ptr<Database> database) {
    return processing(AttachmentNeedingProcessingTable::getAllNeedingThumbnailSQL, std::nullopt, std::move(database));
}

}  // namespace quoril::Database::AttachmentsStream
