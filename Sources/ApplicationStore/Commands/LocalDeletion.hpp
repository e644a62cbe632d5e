#pragma once

#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "ImportClient/ImportClient.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

namespace quoril::ApplicationStore::Command {

// What a local purge stops, from the clients the commands hold.
LocalDeletionClients localDeletionClients(const HTTPClient::HTTPClient& httpClient,
                                          const ImportClient::ImportClient& importClient,
                                          const SpotlightClient::SpotlightClient& spotlight);

}  // namespace quoril::ApplicationStore::Command
