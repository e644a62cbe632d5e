#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <memory>
#include <optional>
#include <vector>

// What is happening to an attachment's content: a file waiting for download or being uploaded, the transfers
// and encryptions under way, and which model is answering a smart document. Database errors give the fallbacks
// below; nothing fails.
namespace quoril::ApplicationStore {

std::optional<Models::Upload> upload(const Identifier& attachmentID, Database::DatabaseProtocol& database);
// Newest first; empty on a database error.
std::vector<Models::InProgressUpload> inProgressUploads(Database::DatabaseProtocol& database);
std::vector<Models::InProgressEncryption> inProgressEncryptions(Database::DatabaseProtocol& database);
bool isDownloadingFileWithID(const Identifier& attachmentID, Database::DatabaseProtocol& database);
std::optional<Models::SmartDocumentUpload> smartDocumentUpload(const Identifier& attachmentID,
                                                               Database::DatabaseProtocol& database);
std::optional<Models::InProgressSmartDocumentUpload> inProgressSmartDocumentUpload(const Identifier& attachmentID,
                                                                                   Database::DatabaseProtocol& database);

// Answers that change only when they differ; a failure answers false (or none), unless that was the last
// answer, and ends.
AnyPublisher<bool, Never> isDownloadingPublisher(const Identifier& attachmentID,
                                                 const std::shared_ptr<Database::Database>& database);
AnyPublisher<bool, Never> isUploadingPublisher(const Identifier& attachmentID,
                                               const std::shared_ptr<Database::Database>& database);
AnyPublisher<std::optional<Models::SmartDocumentUpload>, Never> smartDocumentUploadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database);
// Silent on failure.
AnyPublisher<std::vector<Models::InProgressUpload>, Never> inProgressUploadsPublisher(
    const std::shared_ptr<Database::Database>& database);
// The on-device job's model, else the cloud request's provider, else none; a failing source counts as empty.
AnyPublisher<std::optional<Models::SmartDocument::Provider>, Never> providerForInProgressSmartDocumentPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database);

}  // namespace quoril::ApplicationStore
