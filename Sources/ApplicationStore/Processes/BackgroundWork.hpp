#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Async/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quoril::Database {
class Database;
}

// Deferred background work that drains a queue of the database in short units until it is empty, the task is
// cancelled or a failure stops it. Each run keeps the database resumed while it works (a counted bracket).
namespace quoril::ApplicationStore::BackgroundWork {

// An operation on one attachment: a value when it produced something, none when there was nothing to do.
using AttachmentOperation = std::function<Task<std::optional<Identifier>>(Models::Attachment)>;

inline constexpr std::int64_t searchIndexingBatchSize = 10;

// Extracts the text of the attachments queued for advanced extraction and records the outcome on their items
// (quality 2). A cancelled extraction leaves its row and item as they were. True when the queue was drained,
// false when the task was cancelled.
Task<bool> performAdvancedTextExtraction(ApplicationClient::ApplicationClient application,
                                         std::shared_ptr<Database::Database> database, Models::CurrentUser user,
                                         AttachmentOperation extractText, std::int64_t batchSize);
// Adds the queued attachments to the search index, newest first; an indexing error leaves the row queued and
// ends the run.
Task<void> performSearchIndexing(ApplicationClient::ApplicationClient application,
                                 std::shared_ptr<Database::Database> database, AttachmentOperation index);
// Prunes processed activities, `batchSize` per transaction, then compacts the file. True when nothing is left.
Task<bool> performProcessedActivityDeletion(ApplicationClient::ApplicationClient application,
                                            std::shared_ptr<Database::Database> database, std::int64_t batchSize);

}  // namespace quoril::ApplicationStore::BackgroundWork
