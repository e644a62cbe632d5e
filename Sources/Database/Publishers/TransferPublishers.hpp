#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Change-driven queries over the transfer queues and the progress rows screens show.
namespace quoril::Database {

namespace DownloadsPublisher {

// Downloads without a path that no in-progress download names, and every download with a path; oldest first.
AnyPublisher<std::vector<Models::Download>> needingInProgressDownloadCreation(const std::shared_ptr<Database>& database);
// The oldest downloaded file waiting for decryption; silent while there is none, sent when it changes.
AnyPublisher<Models::Download> needingDecryption(const std::shared_ptr<Database>& database);

}  // namespace DownloadsPublisher

// The progress of one attachment: the first row that decodes, or none (rows that do not decode are skipped).
namespace InProgressDownloadPublisher {
AnyPublisher<std::optional<Models::InProgressDownload>> inProgressDownload(const Identifier& attachmentID,
                                                                           const std::shared_ptr<Database>& database);
}  // namespace InProgressDownloadPublisher

namespace InProgressEncryptionPublisher {
AnyPublisher<std::optional<Models::InProgressEncryption>> forAttachment(const Identifier& attachmentID,
                                                                        const std::shared_ptr<Database>& database);
}  // namespace InProgressEncryptionPublisher

namespace InProgressUploadPublisher {
AnyPublisher<std::optional<Models::InProgressUpload>> inProgressUpload(const Identifier& attachmentID,
                                                                       const std::shared_ptr<Database>& database);
// Newest first; rows that do not decode are left out.
AnyPublisher<std::vector<Models::InProgressUpload>> inProgressUploads(const std::shared_ptr<Database>& database);
}  // namespace InProgressUploadPublisher

// Whether an e-mail operation on the space is queued and has not failed.
namespace OutgoingActivitiesPublisher {
AnyPublisher<bool> hasPendingCreateSpaceEmail(const Identifier& spaceID, const std::shared_ptr<Database>& database);
AnyPublisher<bool> hasPendingRemoveSpaceEmail(const Identifier& spaceID, const std::shared_ptr<Database>& database);
AnyPublisher<bool> hasPendingRegenerateSpaceEmail(const Identifier& spaceID,
                                                  const std::shared_ptr<Database>& database);
}  // namespace OutgoingActivitiesPublisher

// The smart-document turns to send and the answered ones. A row that does not decode is logged and left out;
// a failing query fails the publisher.
namespace SmartDocumentUploadsPublisher {

inline Date wallClockNow() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// The queued turns no send has taken up and that have no answer, oldest first, delivered on the scheduler. A
// turn waiting for a retry is held back until its time on the scheduler (counted from `now` on the wall
// clock and the scheduler's time when the publisher is made), then delivered without any database change.
AnyPublisher<std::vector<Models::SmartDocumentUpload>> notStartedUploads(const std::shared_ptr<Database>& database,
                                                                         std::shared_ptr<Scheduler> scheduler,
                                                                         Date now = wallClockNow());
// Answered turns, oldest first.
AnyPublisher<std::vector<Models::SmartDocumentUpload>> completedUploads(const std::shared_ptr<Database>& database);

}  // namespace SmartDocumentUploadsPublisher

}  // namespace quoril::Database
