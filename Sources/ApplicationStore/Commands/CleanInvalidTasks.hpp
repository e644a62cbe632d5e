#pragma once

#include "HTTPClient/HTTPClient.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// The launch's clean-up of transfers that ended with an earlier process: every in-progress upload,
// smart-document upload and download record that no live task of the client names is deleted, in one
// transaction, so that the queues start those transfers again. Never fails: a failure is logged and rolls
// the whole clean-up back.
Task<void> cleanInvalidTasks(std::shared_ptr<Database::Database> database, HTTPClient::HTTPClient httpClient);

}  // namespace quoril::ApplicationStore
