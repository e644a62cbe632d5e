#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/Scheduler.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What screens draw of an attachment's transfers: the progress rows as they change, and one fraction that is
// throttled, kept within 0 to 1, and held at its last value when the row goes away.
namespace quoril::ApplicationStore {

// The current row, or none; a failed query sends one none and finishes; equal rows are not repeated.
AnyPublisher<std::optional<Models::InProgressDownload>, Never> inProgressDownloadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database);
AnyPublisher<std::optional<Models::InProgressUpload>, Never> inProgressUploadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database);
AnyPublisher<std::optional<Models::InProgressEncryption>, Never> inProgressEncryptionPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database);

// The fraction of a download row, none without a row or a known total.
std::optional<double> downloadFraction(const std::optional<Models::InProgressDownload>& download);
// Encryption is the first tenth of an upload's work, sending the other nine; none only without either row.
std::optional<double> uploadFraction(const std::optional<Models::InProgressUpload>& upload,
                                     const std::optional<Models::InProgressEncryption>& encryption);

// The fractions as the screen shows them, on the scheduler (the user-interface scheduler when none is given):
// at most one per interval (the latest), equal ones not repeated, the last known one (or 0) while there is
// none. One call's subscribers share the last known value.
AnyPublisher<double, Never> downloadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval,
                                             const std::shared_ptr<Database::Database>& database,
                                             std::shared_ptr<Scheduler> scheduler = nullptr);
AnyPublisher<double, Never> uploadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval,
                                           const std::shared_ptr<Database::Database>& database,
                                           std::shared_ptr<Scheduler> scheduler = nullptr);

template <typename Transform>
auto downloadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval, Transform transform,
                      const std::shared_ptr<Database::Database>& database, std::shared_ptr<Scheduler> scheduler = nullptr) {
    return eraseToAnyPublisher(downloadProgress(attachmentID, throttlingInterval, database, std::move(scheduler)) |
                               map(std::move(transform)));
}

template <typename Transform>
auto uploadProgress(const Identifier& attachmentID, Scheduler::Stride throttlingInterval, Transform transform,
                    const std::shared_ptr<Database::Database>& database, std::shared_ptr<Scheduler> scheduler = nullptr) {
    return eraseToAnyPublisher(uploadProgress(attachmentID, throttlingInterval, database, std::move(scheduler)) |
                               map(std::move(transform)));
}

// The items with a download under way; a failed query sends one empty list and finishes.
AnyPublisher<std::vector<Identifier>, Never> itemIDsWithActiveDownloadsPublisher(
    const std::shared_ptr<Database::Database>& database);

}  // namespace quoril::ApplicationStore
