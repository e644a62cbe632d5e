#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/BackgroundTaskClient.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "FocusClient/FocusClient.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <functional>
#include <memory>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Keeps the search index current while a registered user works: asks for the background indexing run
// whenever attachments wait for indexing, and updates the entries of the items that come on screen.
class SearchIndexProcess : public std::enable_shared_from_this<SearchIndexProcess> {
public:
    struct Dependencies {
        BackgroundTaskClient backgroundTasks;
        std::shared_ptr<Database::Database> database;
        FocusClient focus;
        SpotlightClient::SpotlightClient spotlight;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        RunningState runningState;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
    };

    static std::shared_ptr<SearchIndexProcess> make(Dependencies dependencies);
    SearchIndexProcess(const SearchIndexProcess&) = delete;
    SearchIndexProcess& operator=(const SearchIndexProcess&) = delete;

    // Stores "backgroundScheduling" and "onFocus"; the tasks hold the clients, not the process.
    Task<void> start() const;
    Task<void> stop() const;

    // Asks for an indexing run each time the newest queued attachment changes while any is queued.
    static Task<void> scheduleSearchIndexing(std::shared_ptr<Database::Database> database,
                                             BackgroundTaskClient backgroundTasks);
    // Updates each visible item's entries, one after another, set after set.
    static Task<void> updateFocusedItems(FocusClient focus, SpotlightClient::SpotlightClient spotlight);

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit SearchIndexProcess(Dependencies dependencies);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
