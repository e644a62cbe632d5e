#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "ApplicationStore/Sync/SyncNotifier.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Attachments/Attachment.hpp"

#include <functional>
#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Removes duplicate derived children (thumbnails, low-quality thumbnails, icons, extracted text) after sync:
// of the children of one type of a parent the newest stays, the others are deleted as the user would delete
// them. A few parents per completed sync; every device makes the same choice, so the deletions agree.
class DeleteDuplicateAttachmentsProcess : public std::enable_shared_from_this<DeleteDuplicateAttachmentsProcess> {
public:
    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        SyncNotifier syncNotifier;
        std::int64_t batchSize = 3;
        std::function<Task<void>(Models::Attachment)> deleteAttachment;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        RunningState runningState;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
    };

    static std::shared_ptr<DeleteDuplicateAttachmentsProcess> make(Dependencies dependencies);
    DeleteDuplicateAttachmentsProcess(const DeleteDuplicateAttachmentsProcess&) = delete;
    DeleteDuplicateAttachmentsProcess& operator=(const DeleteDuplicateAttachmentsProcess&) = delete;

    // The children of the parent to delete for one type: all but the newest (ties: the greatest identifier
    // stays), none while any of them still has an upload.
    static std::vector<Models::Attachment> duplicatesToDelete(const Identifier& parentID,
                                                              const Models::AttachmentMetadata::AttachmentType& type,
                                                              SQLite::DatabaseProtocol& database);
    // One run: waits for a completed sync, then each type's parents in batches, a completed sync after each.
    Task<void> run() const;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit DeleteDuplicateAttachmentsProcess(Dependencies dependencies);
    Task<void> pass(Models::AttachmentMetadata::AttachmentType type) const;

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
