#include "ApplicationStore/Commands/BackgroundScheduling.hpp"

#include "Database/Database.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"

namespace quoril::ApplicationStore {

namespace {

// Whether the read found waiting work; a failed read counts as none (the next call tries again).
template <typename Read>
bool hasWaitingWork(Read read) {
    try {
        return !read().empty();
    } catch (...) {
        return false;
    }
}

}  // namespace

Task<void> scheduleSearchIndexIfNeeded(std::shared_ptr<Database::Database> database,
                                       BackgroundTaskClient backgroundTasks) {
    const bool waiting = hasWaitingWork(
        [&] { return Database::AttachmentNeedingProcessingTable::getAllNeedingSearchIndexing(*database); });
    if (!waiting) co_return;
    auto scheduling = backgroundTasks.scheduleSearchIndexTask();
    co_await std::move(scheduling);
}

Task<void> scheduleTextExtractionIfNeeded(std::shared_ptr<Database::Database> database,
                                          BackgroundTaskClient backgroundTasks) {
    const bool waiting = hasWaitingWork(
        [&] { return Database::AttachmentNeedingProcessingTable::getAllNeedingAdvancedTextExtraction(*database); });
    if (!waiting) co_return;
    auto scheduling = backgroundTasks.scheduleTextExtractionTask();
    co_await std::move(scheduling);
}

}  // namespace quoril::ApplicationStore
