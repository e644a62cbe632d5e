#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Clock.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The attachment work queues as streams of batches for the background processes. Each stream re-reads its
// queue after every change its query observes, resolves the queued rows to attachments inside one
// transaction, and hands its consumer only what it has not handed over before; batches are never empty. A
// queue row that does not decode is logged and skipped; a failing query ends the stream with its error.
namespace quoril::Database::AttachmentsStream {

// The files to download, highest priority first, newest first. A run considers rows until `limit` are
// picked (user-initiated rows, priority 4, whatever the limit), skips attachments without a file record,
// then drops those already being downloaded. A run whose queue rows equal the last batch's delivers
// nothing. A run that finds the database busy (another process holding the write lock past the busy
// timeout) is logged and run again after `retryPause` on the clock; any other failing read of an
// attachment or of the downloads ends the stream with its error. A negative limit throws
// DatabaseLimitError (here and below).
inline constexpr std::chrono::seconds retryPause{1};
AsyncThrowingStream<std::vector<Models::Attachment>> needingDownload(std::int64_t limit,
                                                                     std::shared_ptr<Database> database,
                                                                     std::shared_ptr<Clock> clock = Clock::continuous());

// The processing queues, oldest first (search indexing newest first). A run considers the first `limit`
// queued rows that resolve to attachments; a queue row is delivered once per stream while its attachment,
// kind and creation time stay the same. A row whose attachment cannot be read is skipped for that run.
AsyncThrowingStream<std::vector<Models::Attachment>> needingAdvancedTextExtraction(std::optional<std::int64_t> limit,
                                                                                   std::shared_ptr<Database> database);
AsyncThrowingStream<std::vector<Models::Attachment>> needingBackgroundSmartRename(std::optional<std::int64_t> limit,
                                                                                  std::shared_ptr<Database> database);
AsyncThrowingStream<std::vector<Models::Attachment>> needingBasicTextExtraction(std::shared_ptr<Database> database);
AsyncThrowingStream<std::vector<Models::Attachment>> needingSearchIndexing(std::optional<std::int64_t> limit,
                                                                           std::shared_ptr<Database> database);
AsyncThrowingStream<std::vector<Models::Attachment>> needingThumbnails(std::shared_ptr<Database> database);

}  // namespace quoril::Database::AttachmentsStream
