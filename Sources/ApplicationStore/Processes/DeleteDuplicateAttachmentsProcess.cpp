#include "ApplicationStore/Processes/DeleteDuplicateAttachmentsProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TransferTables.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

using Type = Models::AttachmentMetadata::AttachmentType;

const Logger& log() {
    static const Logger logger = Logs::makeLog("delete-duplicate-attachments-process");
    return logger;
}

}  // namespace

DeleteDuplicateAttachmentsProcess::DeleteDuplicateAttachmentsProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<DeleteDuplicateAttachmentsProcess> DeleteDuplicateAttachmentsProcess::make(Dependencies dependencies) {
    auto process =
        std::shared_ptr<DeleteDuplicateAttachmentsProcess>(new DeleteDuplicateAttachmentsProcess(std::move(dependencies)));
    std::weak_ptr<const DeleteDuplicateAttachmentsProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser) -> Task<void> {
            if (auto self = weak.lock()) {
                self->tasks_->storedTask("delete-duplicates", std::nullopt, [weak]() -> Task<void> {
                    auto self = weak.lock();
                    if (!self) co_return;
                    auto running = self->run();
                    co_await std::move(running);
                });
            }
            co_return;
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancelAll();
            co_return;
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = true}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

std::vector<Models::Attachment> DeleteDuplicateAttachmentsProcess::duplicatesToDelete(const Identifier& parentID,
                                                                                     const Type& type,
                                                                                     SQLite::DatabaseProtocol& database) {
    auto children = Database::AttachmentTable::getAllDuplicateChildAttachmentsForAttachmentWithID(parentID, type, database);
    if (children.size() < 2) return {};
    std::vector<Identifier> ids;
    for (const auto& child : children) ids.push_back(child.id);
    if (!Database::UploadTable::getAllIDsForFileAttachmentIDs(ids, database).empty()) return {};
    // Every device decides alike, ties included, so that no two devices delete different children of a pair.
    std::sort(children.begin(), children.end(), [](const Models::Attachment& left, const Models::Attachment& right) {
        if (left.createdAt != right.createdAt) return left.createdAt > right.createdAt;
        return left.id.base64URLEncodedString() > right.id.base64URLEncodedString();
    });
    children.erase(children.begin());
    return children;
}

Task<void> DeleteDuplicateAttachmentsProcess::run() const {
    auto waiting = dependencies_.syncNotifier.syncingCompletes();
    co_await std::move(waiting);
    for (Type type : {Type(Type::Case::thumbnail), Type(Type::Case::lowQualityThumbnail), Type(Type::Case::icon),
                      Type(Type::Case::extractedText)}) {
        std::exception_ptr failure;
        try {
            auto passing = pass(type);
            co_await std::move(passing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            log().error("could not delete duplicate attachments",
                        {{"type", std::string(type.rawValue()), true}, {"error", errorDescription(failure), true}});
        }
    }
}

Task<void> DeleteDuplicateAttachmentsProcess::pass(Type type) const {
    auto& database = *dependencies_.database;
    const auto parents = Database::AttachmentTable::getAllIDsWithDuplicateChildAttachmentsOfType(type, database);
    const auto batchSize = static_cast<std::size_t>(std::max<std::int64_t>(dependencies_.batchSize, 1));
    for (std::size_t start = 0; start < parents.size(); start += batchSize) {
        TaskBase::checkCancellation();
        const auto end = std::min(parents.size(), start + batchSize);
        auto duplicates = database.inTransaction([&](SQLite::DatabaseProtocol& db) {
            std::vector<Models::Attachment> collected;
            for (std::size_t index = start; index < end; ++index) {
                auto found = duplicatesToDelete(parents[index], type, db);
                collected.insert(collected.end(), found.begin(), found.end());
            }
            return collected;
        });
        for (auto& duplicate : duplicates) {
            TaskBase::checkCancellation();
            log().debug("delete duplicate attachment",
                        {{"id", duplicate.id.description(), true}, {"type", std::string(type.rawValue()), true}});
            auto deleting = dependencies_.deleteAttachment(std::move(duplicate));
            co_await std::move(deleting);
        }
        auto waiting = dependencies_.syncNotifier.syncingCompletes();
        co_await std::move(waiting);
    }
}

}  // namespace quoril::ApplicationStore
