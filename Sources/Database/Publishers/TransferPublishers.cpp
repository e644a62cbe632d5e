#include "Database/Publishers/TransferPublishers.hpp"

#include "CombineExtensions/AgainAt.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/TransferTables.hpp"

#include <algorithm>
#include <limits>

namespace quoril::Database {

using SQLite::sqliteValue;

namespace {

// The first row that decodes, or none.
template <typename Table>
auto firstDecodable(const Rows& result) -> std::optional<decltype(Table::fromRow(result.front()))> {
    for (const auto& row : result) {
        try {
            return Table::fromRow(row);
        } catch (const std::exception&) {
            // Another row may still decode.
        }
    }
    return std::nullopt;
}

template <typename Table>
auto firstDecodableForAttachment(const char* sql, const Identifier& attachmentID,
                                 const std::shared_ptr<Database>& database) {
    return QueryPublishers::rows(database, sql, {{"attachment_id", sqliteValue(attachmentID)}}) |
           map([](const Rows& result) { return firstDecodable<Table>(result); });
}

AnyPublisher<bool> hasPending(const char* type, const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    const auto sql = std::string("SELECT EXISTS(\n    SELECT 1\n    FROM outgoing_activities oa\n"
                                 "    JOIN timelines t ON oa.timeline_id = t.id\n    WHERE t.space_id = :spaceID\n"
                                 "    AND oa.type = '") +
                     type + "'\n    AND oa.is_failed = 0\n) AS has_pending";
    return QueryPublishers::rows(database, sql, {{"spaceID", sqliteValue(spaceID)}}) | map([](const Rows& result) {
               if (result.empty()) return false;
               return SQLite::optionalValue<bool>(result.front(), "has_pending").value_or(false);
           });
}

constexpr const char* smartDocumentUploadSkipped = "smart-document-upload-skipped";
// The longest wait a scheduler time can be advanced by (in nanoseconds), as the turns' retry times allow.
constexpr std::int64_t longestWait = 9223372036854774783;

}  // namespace

namespace DownloadsPublisher {

AnyPublisher<std::vector<Models::Download>> needingInProgressDownloadCreation(const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<DownloadTable>(database, DownloadTable::getAllNotDownloadingSQL);
}

AnyPublisher<Models::Download> needingDecryption(const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(QueryPublishers::first(
               QueryPublishers::records<DownloadTable>(database, DownloadTable::getFirstNeedingDecryptionSQL))) |
           removeDuplicates();
}

}  // namespace DownloadsPublisher

namespace InProgressDownloadPublisher {
AnyPublisher<std::optional<Models::InProgressDownload>> inProgressDownload(const Identifier& attachmentID,
                                                                           const std::shared_ptr<Database>& database) {
    return firstDecodableForAttachment<InProgressDownloadTable>(InProgressDownloadTable::getForFileAttachmentIDSQL,
                                                                attachmentID, database);
}
}  // namespace InProgressDownloadPublisher

namespace InProgressEncryptionPublisher {
AnyPublisher<std::optional<Models::InProgressEncryption>> forAttachment(const Identifier& attachmentID,
                                                                        const std::shared_ptr<Database>& database) {
    return firstDecodableForAttachment<InProgressEncryptionTable>("SELECT *\nFROM in_progress_encryptions\n"
                                                                  "WHERE attachment_id=:attachment_id;",
                                                                  attachmentID, database);
}
}  // namespace InProgressEncryptionPublisher

namespace InProgressUploadPublisher {
AnyPublisher<std::optional<Models::InProgressUpload>> inProgressUpload(const Identifier& attachmentID,
                                                                       const std::shared_ptr<Database>& database) {
    return firstDecodableForAttachment<InProgressUploadTable>("SELECT *\nFROM in_progress_uploads\n"
                                                              "WHERE attachment_id=:attachment_id;",
                                                              attachmentID, database);
}

AnyPublisher<std::vector<Models::InProgressUpload>> inProgressUploads(const std::shared_ptr<Database>& database) {
    return QueryPublishers::rows(database, InProgressUploadTable::getAllSQL) | map([](const Rows& result) {
               std::vector<Models::InProgressUpload> uploads;
               for (const auto& row : result) {
                   try {
                       uploads.push_back(InProgressUploadTable::fromRow(row));
                   } catch (const std::exception&) {
                       // Left out, as a progress row that does not read shows nothing.
                   }
               }
               return uploads;
           });
}
}  // namespace InProgressUploadPublisher

namespace OutgoingActivitiesPublisher {
AnyPublisher<bool> hasPendingCreateSpaceEmail(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return hasPending("create_space_email", spaceID, database);
}
AnyPublisher<bool> hasPendingRemoveSpaceEmail(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return hasPending("remove_space_email", spaceID, database);
}
AnyPublisher<bool> hasPendingRegenerateSpaceEmail(const Identifier& spaceID,
                                                  const std::shared_ptr<Database>& database) {
    return hasPending("regenerate_space_email", spaceID, database);
}
}  // namespace OutgoingActivitiesPublisher

namespace SmartDocumentUploadsPublisher {

AnyPublisher<std::vector<Models::SmartDocumentUpload>> notStartedUploads(const std::shared_ptr<Database>& database,
                                                                         std::shared_ptr<Scheduler> scheduler,
                                                                         Date now) {
    using Uploads = std::vector<Models::SmartDocumentUpload>;
    const auto startedAt = scheduler->now();
    const auto dueTime = [startedAt, now](Date nextAttemptAt) {
        // Dates at the ends of their range must not overflow the difference.
        std::int64_t ahead = 0;
        if (nextAttemptAt > now &&
            __builtin_sub_overflow(nextAttemptAt.time_since_epoch().count(), now.time_since_epoch().count(), &ahead)) {
            ahead = longestWait;
        }
        return Scheduler::advanced(startedAt, Scheduler::Stride(std::clamp<std::int64_t>(ahead, 0, longestWait)));
    };
    return QueryPublishers::decodableRecords<SmartDocumentUploadTable>(
               database, SmartDocumentUploadTable::getAllNotUploadingSQL, smartDocumentUploadSkipped) |
           CombineExtensions::againAt(std::move(scheduler)) |
           map([dueTime](const CombineExtensions::AgainAtOutput<Uploads>& timed) {
               const auto& [uploads, timer] = timed;
               Uploads taken;
               std::optional<Scheduler::Time> earliest;
               for (const auto& upload : uploads) {
                   if (upload.metadata.retry) {
                       const auto due = dueTime(upload.metadata.retry->nextAttemptAt);
                       if (due > timer->now()) {
                           if (!earliest || due < *earliest) earliest = due;
                           continue;
                       }
                   }
                   taken.push_back(upload);
               }
               if (earliest) timer->republish(*earliest);
               return taken;
           }) |
           removeDuplicates();
}

AnyPublisher<std::vector<Models::SmartDocumentUpload>> completedUploads(const std::shared_ptr<Database>& database) {
    return QueryPublishers::decodableRecords<SmartDocumentUploadTable>(
        database, SmartDocumentUploadTable::getAllWithResponseSQL, smartDocumentUploadSkipped);
}

}  // namespace SmartDocumentUploadsPublisher

}  // namespace quoril::Database
