#include "ApplicationStore/Queries/TransferQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "Database/Publishers/TransferPublishers.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "SQLite/SQLiteValue.hpp"

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;
using QueryPolicies::silently;

using Provider = Models::SmartDocument::Provider;

template <typename Record>
std::vector<Record> decoded(const SQLite::Rows& rows) {
    std::vector<Record> records;
    records.reserve(rows.size());
    for (const auto& row : rows) records.push_back(Database::RecordTable<Record>::fromRow(row));
    return records;
}

AnyPublisher<SQLite::Rows> rowsForAttachment(const std::shared_ptr<Database::Database>& database,
                                             std::string_view table, const Identifier& attachmentID) {
    return database->publisher("SELECT * FROM " + std::string(table) + " WHERE attachment_id=:attachment_id;",
                               {{"attachment_id", SQLite::sqliteValue(attachmentID)}});
}

// The first row's provider, or none; a failing source sends one empty list and ends, its last answer standing.
template <typename Record, typename ProviderOf>
AnyPublisher<std::optional<Provider>, Never> firstProvider(AnyPublisher<SQLite::Rows> rows, ProviderOf providerOf) {
    return eraseToAnyPublisher(std::move(rows) | replaceError(SQLite::Rows{}) |
                               map([providerOf](const SQLite::Rows& list) -> std::optional<Provider> {
                                   if (list.empty()) return std::nullopt;
                                   try {
                                       return providerOf(Database::RecordTable<Record>::fromRow(list.front()));
                                   } catch (...) {
                                       // A row that does not decode names no model.
                                       return std::nullopt;
                                   }
                               }));
}

}  // namespace

std::optional<Models::Upload> upload(const Identifier& attachmentID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::UploadTable::getForFileAttachmentID(attachmentID, database); });
}

std::vector<Models::InProgressUpload> inProgressUploads(Database::DatabaseProtocol& database) {
    return orEmpty([&] {
        return decoded<Models::InProgressUpload>(
            database.read("SELECT * FROM in_progress_uploads ORDER BY created_at DESC, id DESC;"));
    });
}

std::vector<Models::InProgressEncryption> inProgressEncryptions(Database::DatabaseProtocol& database) {
    return orEmpty([&] {
        return decoded<Models::InProgressEncryption>(
            database.read("SELECT * FROM in_progress_encryptions ORDER BY created_at DESC, id DESC;"));
    });
}

bool isDownloadingFileWithID(const Identifier& attachmentID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::AttachmentFileNeedingDownloadTable::exists(attachmentID, database); });
}

std::optional<Models::SmartDocumentUpload> smartDocumentUpload(const Identifier& attachmentID,
                                                               Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SmartDocumentUploadTable::getForAttachmentID(attachmentID, database); });
}

std::optional<Models::InProgressSmartDocumentUpload> inProgressSmartDocumentUpload(
    const Identifier& attachmentID, Database::DatabaseProtocol& database) {
    return orEmpty(
        [&] { return Database::InProgressSmartDocumentUploadTable::getForAttachmentID(attachmentID, database); });
}

AnyPublisher<bool, Never> isDownloadingPublisher(const Identifier& attachmentID,
                                                 const std::shared_ptr<Database::Database>& database) {
    auto rows = database->publisher(Database::AttachmentFileNeedingDownloadTable::getForIDSQL(),
                                    {{"id", SQLite::sqliteValue(attachmentID)}});
    return eraseToAnyPublisher(std::move(rows) | map([](const SQLite::Rows& list) { return !list.empty(); }) |
                               replaceError(false) | removeDuplicates());
}

AnyPublisher<bool, Never> isUploadingPublisher(const Identifier& attachmentID,
                                               const std::shared_ptr<Database::Database>& database) {
    return eraseToAnyPublisher(rowsForAttachment(database, "uploads", attachmentID) |
                               map([](const SQLite::Rows& list) { return !list.empty(); }) | replaceError(false) |
                               removeDuplicates());
}

AnyPublisher<std::optional<Models::SmartDocumentUpload>, Never> smartDocumentUploadPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database) {
    using Upload = std::optional<Models::SmartDocumentUpload>;
    return eraseToAnyPublisher(rowsForAttachment(database, "smart_document_uploads", attachmentID) |
                               map([](const SQLite::Rows& list) -> Upload {
                                   if (list.empty()) return std::nullopt;
                                   return Database::SmartDocumentUploadTable::fromRow(list.front());
                               }) |
                               replaceError(Upload()) | removeDuplicates());
}

AnyPublisher<std::vector<Models::InProgressUpload>, Never> inProgressUploadsPublisher(
    const std::shared_ptr<Database::Database>& database) {
    return silently(Database::InProgressUploadPublisher::inProgressUploads(database));
}

AnyPublisher<std::optional<Provider>, Never> providerForInProgressSmartDocumentPublisher(
    const Identifier& attachmentID, const std::shared_ptr<Database::Database>& database) {
    auto local = firstProvider<Models::SmartDocumentNeedingLocalLLM>(
        rowsForAttachment(database, "smart_documents_needing_local_llm", attachmentID),
        [](const Models::SmartDocumentNeedingLocalLLM& job) { return Provider(job.metadata.model); });
    auto cloud = firstProvider<Models::InProgressSmartDocumentUpload>(
        rowsForAttachment(database, "in_progress_smart_document_uploads", attachmentID),
        [](const Models::InProgressSmartDocumentUpload& upload) { return upload.metadata.provider; });
    using Pair = std::tuple<std::optional<Provider>, std::optional<Provider>>;
    return eraseToAnyPublisher(std::move(local) | combineLatest(std::move(cloud)) | map([](const Pair& pair) {
                                   return std::get<0>(pair) ? std::get<0>(pair) : std::get<1>(pair);
                               }) |
                               removeDuplicates());
}

}  // namespace quoril::ApplicationStore
