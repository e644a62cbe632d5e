#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Sync/ActivitiesClient.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/SyncNotifier.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Decides when each part of sync runs: connects, keeps the outgoing sender going, runs the initial sync
// until it has once succeeded, then follows the logs in real time, applies what arrives and pulls
// periodically. The long-running work lives in named tasks that stop() cancels.
class SyncProcess : public std::enable_shared_from_this<SyncProcess> {
public:
    // The persisted flag of the running state that this process reads and sets.
    struct InitialSyncFlag {
        std::function<bool()> isInitialSyncCompleted;
        std::function<void(bool)> setInitialSyncCompleted;
    };

    static std::shared_ptr<SyncProcess> make(SyncClient syncClient, ActivitiesClient activitiesClient,
                                             ApplicationClient::ApplicationClient application,
                                             Authentication::Authentication authentication,
                                             std::shared_ptr<Database::Database> database, InitialSyncFlag runningState,
                                             SyncNotifier::Setter setIsSyncing,
                                             std::shared_ptr<Clock> clock = Clock::continuous());
    SyncProcess(const SyncProcess&) = delete;
    SyncProcess& operator=(const SyncProcess&) = delete;
    ~SyncProcess();

    // The start: returns when the start work is done (after the initial sync, when one runs). Never fails.
    Task<void> update(Models::CurrentUser currentUser);
    // Cancels every task, then disconnects, or signs out when nobody is signed in any more.
    Task<void> stop();

    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

    const Clock::Duration syncInterval = std::chrono::seconds(60);
    const Clock::Duration initialSyncRetryDelay = std::chrono::seconds(1);
    const Clock::Duration minimumPeriodicSyncInterval = std::chrono::seconds(10);

private:
    SyncProcess(SyncClient syncClient, ActivitiesClient activitiesClient,
                ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                std::shared_ptr<Database::Database> database, InitialSyncFlag runningState,
                SyncNotifier::Setter setIsSyncing, std::shared_ptr<Clock> clock);

    Task<void> initialSync(Models::CurrentUser currentUser);
    void startRealtime(const Models::CurrentUser& currentUser);
    void startContinuousProcessing(const Models::CurrentUser& currentUser);
    void startPeriodicSync(const Models::CurrentUser& currentUser);

    const SyncClient syncClient_;
    const ActivitiesClient activitiesClient_;
    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const std::shared_ptr<Database::Database> database_;
    const InitialSyncFlag runningState_;
    const SyncNotifier::Setter setIsSyncing_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
