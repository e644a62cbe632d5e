#include "ApplicationStore/Processes/PreviewProcess.hpp"

#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "ApplicationStore/Workflows/UpdateItemEncryptedMetadataWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Streams/AttachmentWorkStream.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Localization/Localization.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Synchronized/Locked.hpp"

#include <algorithm>
#include <deque>

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("preview-process");
    return logger;
}

using Batches = AsyncStream<std::vector<Models::Attachment>>;
using WorkList = Locked<std::deque<Models::Attachment>>;

// A localized error's own text, else the text the error's domain form holds under the key, else its
// description's.
std::optional<std::string> innerText(const std::exception_ptr& error,
                                     std::optional<std::string> (LocalizedError::*own)() const, const char* key) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& localized) {
        return (localized.*own)();
    } catch (const std::exception& other) {
        const auto form = errorForm(other);
        if (auto found = form.userInfo.find(key); found != form.userInfo.end()) return found->second;
        if (auto found = form.userInfo.find(localizedDescriptionKey); found != form.userInfo.end())
            return found->second;
    } catch (...) {
    }
    return std::nullopt;
}

// Each list of the queue split by kind, order kept; every attachment lands in exactly one stream, and each
// stream gets its part even when it is empty.
Task<void> distribute(std::shared_ptr<Database::Database> database, Batches::Continuation integrations,
                      Batches::Continuation links, Batches::Continuation others) {
    auto stream = Database::AttachmentsStream::needingThumbnails(std::move(database));
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        auto list = co_await iterator.next();
        if (!list || TaskBase::isCancelled()) co_return;
        std::vector<Models::Attachment> integration, link, other;
        for (auto& attachment : *list) {
            if (attachment.integrationURL()) {
                integration.push_back(std::move(attachment));
            } else if (attachment.isLink()) {
                link.push_back(std::move(attachment));
            } else {
                other.push_back(std::move(attachment));
            }
        }
        integrations.yield(std::move(integration));
        links.yield(std::move(link));
        others.yield(std::move(other));
    }
}

Task<void> work(std::weak_ptr<const PreviewProcess> weak, std::shared_ptr<WorkList> list, Models::CurrentUser user) {
    for (;;) {
        auto next = list->access([](std::deque<Models::Attachment>& queue) -> std::optional<Models::Attachment> {
            if (queue.empty()) return std::nullopt;
            auto first = std::move(queue.front());
            queue.pop_front();
            return first;
        });
        if (!next) co_return;
        // A stopping worker drops what it took; the entry stays queued for the next start.
        auto self = weak.lock();
        if (!self || TaskBase::isCancelled()) co_return;
        auto previewing = self->preview(std::move(*next), user);
        co_await std::move(previewing);
    }
}

struct Workers {
    const std::weak_ptr<const PreviewProcess>& weak;
    const std::shared_ptr<WorkList>& list;
    int count;
    const Models::CurrentUser& user;

    Task<void> operator()(TaskGroup<void>& group) const {
        for (int index = 0; index < count; ++index) group.addTask(work, weak, list, user);
        co_return;
    }
};

// One list at a time, finished by all its workers before the next.
Task<void> consume(std::weak_ptr<const PreviewProcess> weak, Batches stream, int workers, bool sorted,
                   Models::CurrentUser user) {
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        auto list = co_await iterator.next();
        if (!list || weak.expired() || TaskBase::isCancelled()) co_return;
        if (sorted) std::sort(list->begin(), list->end(), PreviewProcess::isNewer);
        auto queue = std::make_shared<WorkList>(std::deque<Models::Attachment>(std::make_move_iterator(list->begin()),
                                                                               std::make_move_iterator(list->end())));
        Workers body{weak, queue, workers, user};
        auto running = withTaskGroup<void>(body);
        co_await std::move(running);
    }
}

}  // namespace

std::optional<std::string> UpdateAttachmentError::errorDescription() const {
    return Localization::localized("save_preview_error_description");
}

std::optional<std::string> UpdateAttachmentError::failureReason() const {
    return innerText(innerError_, &LocalizedError::failureReason, localizedFailureReasonKey);
}

std::optional<std::string> UpdateAttachmentError::recoverySuggestion() const {
    return innerText(innerError_, &LocalizedError::recoverySuggestion, localizedRecoverySuggestionKey);
}

PreviewProcess::PreviewProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

PreviewProcess::~PreviewProcess() {
    tasks_->cancelAll();
}

std::shared_ptr<PreviewProcess> PreviewProcess::make(Dependencies dependencies) {
    auto process = std::shared_ptr<PreviewProcess>(new PreviewProcess(std::move(dependencies)));
    std::weak_ptr<const PreviewProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser user) -> Task<void> {
            if (auto self = weak.lock()) {
                auto starting = self->update(std::move(user));
                co_await std::move(starting);
            }
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) self->tasks_->cancelAll();
            co_return;
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = false}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

bool PreviewProcess::isNewer(const Models::Attachment& left, const Models::Attachment& right) {
    if (left.updatedAt != right.updatedAt) return left.updatedAt > right.updatedAt;
    if (left.createdAt != right.createdAt) return left.createdAt > right.createdAt;
    return left.id.base64URLEncodedString() > right.id.base64URLEncodedString();
}

Task<void> PreviewProcess::update(Models::CurrentUser currentUser) const {
    auto [integrations, toIntegrations] = Batches::makeStream();
    auto [links, toLinks] = Batches::makeStream();
    auto [others, toOthers] = Batches::makeStream();
    std::weak_ptr<const PreviewProcess> weak = shared_from_this();
    tasks_->storedTask("needingThumbnails", std::nullopt,
                       [database = dependencies_.database, toIntegrations = toIntegrations, toLinks = toLinks,
                        toOthers = toOthers] { return distribute(database, toIntegrations, toLinks, toOthers); });
    tasks_->storedTask("integrations", std::nullopt, [weak, stream = integrations, currentUser] {
        return consume(weak, stream, 2, true, currentUser);
    });
    tasks_->storedTask("links", std::nullopt,
                       [weak, stream = links, currentUser] { return consume(weak, stream, 2, true, currentUser); });
    tasks_->storedTask("nonLinks", std::nullopt,
                       [weak, stream = others, currentUser] { return consume(weak, stream, 1, false, currentUser); });
    co_return;
}

Task<void> PreviewProcess::preview(Models::Attachment attachment, Models::CurrentUser currentUser) const {
    auto& database = *dependencies_.database;
    // The generator works on a copy; the original stays the snapshot the stored metadata is compared with.
    auto copy = attachment;
    std::optional<Previews::PreviewClient::Preview> made;
    std::exception_ptr failure;
    try {
        auto generating = dependencies_.previewClient.generate(copy);
        made = co_await std::move(generating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && made) {
        const Identifier deviceID = currentUser.device().id;
        std::optional<Identifier> accountID;
        if (const auto& account = currentUser.account()) accountID = account->id;
        try {
            database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                UpdateAttachmentWorkflow::updateIfNeeded(attachment.encryptedMetadata, copy.encryptedMetadata,
                                                         copy.metadata.blurHash(), copy.metadata.dimensions(),
                                                         attachment.id, deviceID, accountID, transaction);
            });
            database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                UpdateItemEncryptedMetadataWorkflow::updateThumbnailQuality(made->thumbnailQuality, attachment.itemID,
                                                                            deviceID, transaction);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            auto importing = dependencies_.importLocalAssets(std::move(made->assets), made->spaceID);
            co_await std::move(importing);
        }
    }
    if (failure) handle(attachment.id, failure);
    try {
        Database::AttachmentNeedingProcessingTable::deleteThumbnailWithID(attachment.id, database);
    } catch (...) {
    }
}

void PreviewProcess::handle(const Identifier& id, std::exception_ptr error) const {
    log().error("update attachment with preview error",
                {logPublic("id", id.description()), logPublic("error", errorDescription(error))});
    if (dependencies_.features.isEnabled(FeatureFlags::verboseErrors())) {
        Command::showError(dependencies_.perform, std::make_exception_ptr(UpdateAttachmentError(error)));
    }
}

}  // namespace quoril::ApplicationStore
