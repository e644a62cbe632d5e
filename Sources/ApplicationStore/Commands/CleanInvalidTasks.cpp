#include "ApplicationStore/Commands/CleanInvalidTasks.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "Platform/Log/Logger.hpp"

#include <algorithm>
#include <array>

namespace quoril::ApplicationStore {

namespace {

Logger lifecycleLog() {
    return Logs::makeLog("application-lifecycle");
}

// Deletes the table's records whose identifiers are not live; the deleted identifiers, in the table's order.
template <typename Table>
std::vector<Identifier> deleteStale(const std::vector<Identifier>& live, Database::DatabaseProtocol& database) {
    std::vector<Identifier> stale;
    for (const auto& id : Table::getAllIDs(database)) {
        if (std::find(live.begin(), live.end(), id) == live.end()) stale.push_back(id);
    }
    Table::deleteAll(stale, database);
    return stale;
}

std::string joined(const std::vector<Identifier>& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty()) text += ",";
        text += id.description();
    }
    return text;
}

}  // namespace

Task<void> cleanInvalidTasks(std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient) {
    auto askingUploads = httpClient.inProgressUploadIDs();
    const auto uploads = co_await std::move(askingUploads);
    auto askingSmartDocumentUploads = httpClient.inProgressSmartDocumentUploadIDs();
    const auto smartDocumentUploads = co_await std::move(askingSmartDocumentUploads);
    auto askingDownloads = httpClient.inProgressDownloadIDs();
    const auto downloads = co_await std::move(askingDownloads);

    auto clean = [uploads, smartDocumentUploads, downloads](Database::DatabaseProtocol& transaction) {
        return std::array<std::vector<Identifier>, 3>{
            deleteStale<Database::InProgressUploadTable>(uploads, transaction),
            deleteStale<Database::InProgressSmartDocumentUploadTable>(smartDocumentUploads, transaction),
            deleteStale<Database::InProgressDownloadTable>(downloads, transaction),
        };
    };
    std::optional<std::array<std::vector<Identifier>, 3>> deleted;
    std::exception_ptr failure;
    try {
        auto cleaning = database->inTransactionAsync(std::move(clean));
        deleted = co_await std::move(cleaning);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!deleted) {
        lifecycleLog().error("could not clean terminated tasks",
                             {logPublic("error", HTTPClient::errorText(failure))});
        co_return;
    }
    lifecycleLog().debug("clean invalid tasks", {logPublic("uploads", joined((*deleted)[0])),
                                                 logPublic("smart_document_uploads", joined((*deleted)[1])),
                                                 logPublic("downloads", joined((*deleted)[2]))});
}

}  // namespace quoril::ApplicationStore
