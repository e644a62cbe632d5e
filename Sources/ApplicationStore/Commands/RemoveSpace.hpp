#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Platform/Async/Task.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <memory>

namespace quoril::Database {
class Database;
}

// Deleting a space (for every member) and leaving it (for this account): the space is deselected, removed
// with its queued announcement, and then each of its items that no other space holds is purged from this
// device, one after the other. Never fail: a failure shows "delete_space_error_description" or
// "leave_space_error_description" and ends the command.
namespace quoril::ApplicationStore::Command {

Task<void> deleteSpace(Identifier id, Authentication::Authentication authentication,
                       std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                       HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                       SpotlightClient::SpotlightClient spotlight, Perform perform);
Task<void> leaveSpace(Identifier id, Authentication::Authentication authentication,
                      std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                      HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                      SpotlightClient::SpotlightClient spotlight, Perform perform);

}  // namespace quoril::ApplicationStore::Command
