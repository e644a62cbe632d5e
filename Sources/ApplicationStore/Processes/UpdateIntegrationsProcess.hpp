#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "ApplicationStore/Sync/SyncNotifier.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "FocusClient/FocusClient.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Foundation/Date.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Keeps the connector data (Slack, GitHub, Figma) of the links on screen fresh: every 30 seconds it queues a
// preview for each visible integration link the account can reach whose data is missing or older than a
// minute. It only queues; the preview process fetches.
class UpdateIntegrationsProcess : public std::enable_shared_from_this<UpdateIntegrationsProcess> {
public:
    static constexpr std::chrono::seconds refreshPeriod{30};
    static constexpr std::chrono::seconds stalenessLimit{60};

    struct Dependencies {
        std::shared_ptr<Database::Database> database;
        FocusClient focus;
        SyncNotifier syncNotifier;
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        RunningState runningState;
        std::function<Task<void>()> delay;                   // the start delay; randomStartDelay in production
        std::shared_ptr<Clock> clock = Clock::continuous();  // the refresh period's
        std::function<Date()> now;                           // Workflow::now when empty
    };

    static std::shared_ptr<UpdateIntegrationsProcess> make(Dependencies dependencies);
    UpdateIntegrationsProcess(const UpdateIntegrationsProcess&) = delete;
    UpdateIntegrationsProcess& operator=(const UpdateIntegrationsProcess&) = delete;

    // The start: one refresh once no sync runs, then one per period, in the task "update-integrations".
    Task<void> update(Models::CurrentUser currentUser) const;
    Task<void> stop() const;
    // One refresh for the user; a device-only user has no connectors. A failure is logged.
    void refresh(const Models::CurrentUser& currentUser) const;

    // Inside the transaction: a thumbnail job, at `now`, for each top-level attachment of the items that
    // wants periodic updates, is an integration link the account has credentials for, and has no data or
    // data older than the staleness limit. A job already queued for an attachment keeps its time.
    static void queueIntegrationRefresh(const std::vector<Identifier>& itemIDs, const Models::CurrentAccount& account,
                                        Date now, SQLite::DatabaseProtocol& database);

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit UpdateIntegrationsProcess(Dependencies dependencies);
    static Task<void> refreshPeriodically(std::weak_ptr<const UpdateIntegrationsProcess> weak,
                                          Models::CurrentUser currentUser);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
