#include "ApplicationStore/Processes/SearchIndexProcess.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Database/Streams/AttachmentWorkStream.hpp"

namespace quoril::ApplicationStore {

namespace {

const Logger& log() {
    static const Logger logger = Logs::makeLog("search-index-process");
    return logger;
}

}  // namespace

SearchIndexProcess::SearchIndexProcess(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      state_(ProcessState::make(dependencies_.application, dependencies_.authentication)) {}

std::shared_ptr<SearchIndexProcess> SearchIndexProcess::make(Dependencies dependencies) {
    auto process = std::shared_ptr<SearchIndexProcess>(new SearchIndexProcess(std::move(dependencies)));
    std::weak_ptr<const SearchIndexProcess> weak = process;
    process->state_->setHandlers(
        [weak](Models::CurrentUser) -> Task<void> {
            if (auto self = weak.lock()) {
                auto starting = self->start();
                co_await std::move(starting);
            }
        },
        [weak]() -> Task<void> {
            if (auto self = weak.lock()) {
                auto stopping = self->stop();
                co_await std::move(stopping);
            }
        },
        processStartDelay({.waitsForStartDelay = true, .waitsForInitialSync = true}, process->dependencies_.delay,
                          process->dependencies_.runningState));
    process->state_->follow();
    return process;
}

Task<void> SearchIndexProcess::start() const {
    tasks_->storedTask("backgroundScheduling", TaskPriority::utility,
                       [database = dependencies_.database, backgroundTasks = dependencies_.backgroundTasks] {
                           return scheduleSearchIndexing(database, backgroundTasks);
                       });
    tasks_->storedTask("onFocus", TaskPriority::utility,
                       [focus = dependencies_.focus, spotlight = dependencies_.spotlight] {
                           return updateFocusedItems(focus, spotlight);
                       });
    ProcessState::cancelStoredIfStopped(*tasks_, {"backgroundScheduling", "onFocus"});
    co_return;
}

Task<void> SearchIndexProcess::stop() const {
    tasks_->cancel("backgroundScheduling");
    tasks_->cancel("onFocus");
    co_return;
}

Task<void> SearchIndexProcess::scheduleSearchIndexing(std::shared_ptr<Database::Database> database,
                                                      BackgroundTaskClient backgroundTasks) {
    auto stream = Database::AttachmentsStream::needingSearchIndexing(1, database);
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        auto list = co_await iterator.next();
        if (!list || TaskBase::isCancelled()) co_return;
        if (list->empty()) continue;
        auto scheduling = backgroundTasks.scheduleSearchIndexTask();
        co_await std::move(scheduling);
    }
}

Task<void> SearchIndexProcess::updateFocusedItems(FocusClient focus, SpotlightClient::SpotlightClient spotlight) {
    // Every set is kept until taken: the next set waits until the previous one has been handled.
    auto stream = focus.visibleItemIDs() | AsyncExtensions::allAsyncValues();
    auto iterator = stream.makeAsyncIterator();
    for (;;) {
        auto ids = co_await iterator.next();
        if (!ids) co_return;
        for (const auto& id : *ids) {
            if (TaskBase::isCancelled()) co_return;
            std::optional<std::vector<Identifier>> updated;
            std::exception_ptr failure;
            try {
                auto updating = spotlight.updateOnFocus(id);
                updated = co_await std::move(updating);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                log().error("update focus error",
                            {logPublic("itemID", id.description()), logPublic("error", errorDescription(failure))});
            } else if (updated) {
                log().debug("update focus success", {logPublic("itemID", id.description())});
            } else {
                log().debug("could not update focus", {logPublic("itemID", id.description())});
            }
        }
    }
}

}  // namespace quoril::ApplicationStore
