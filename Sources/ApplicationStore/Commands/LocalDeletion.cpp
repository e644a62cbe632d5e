#include "ApplicationStore/Commands/LocalDeletion.hpp"

namespace quoril::ApplicationStore::Command {

LocalDeletionClients localDeletionClients(const HTTPClient::HTTPClient& httpClient,
                                          const ImportClient::ImportClient& importClient,
                                          const SpotlightClient::SpotlightClient& spotlight) {
    return LocalDeletionClients{
        .cancelImports = importClient.cancelImports,
        .deleteSpotlightEntries = spotlight.deleteItems,
        .cancelDownload = httpClient.cancelDownload,
        .cancelUpload = httpClient.cancelUpload,
        .cancelSmartDocumentUpload = httpClient.cancelSmartDocumentUpload,
    };
}

}  // namespace quoril::ApplicationStore::Command
