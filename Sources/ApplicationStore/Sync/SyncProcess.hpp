#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "ApplicationStore/Sync/ActivitiesClient.hpp"
#include "ApplicationStore/Sync/SyncClient.hpp"
#include "ApplicationStore/Sync/SyncNotifier.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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

    // Also makes the process's lifecycle: a ProcessState whose start is update(currentUser:) and whose stop
    // is stop(), both holding the process weakly, without a start delay or a wait for the initial sync. It
    // follows the user and the application's activity once follow() is called.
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
    const std::shared_ptr<ProcessState>& state() const { return state_; }
    // Starts following the signed-in user and the application's activity.
    void follow() { state_->follow(); }

    // Tells the starts that began before a stop from those after it: a start stores its tasks only while no
    // stop has come since it began, checked and stored under one lock, so that a start still running when
    // the stop cancelled everything cannot leave a task behind.
    struct StartGate {
        std::mutex mutex;
        std::uint64_t stops = 0;

        std::uint64_t current();
        // Runs store() only when no stop came since `start` and the running task is not cancelled.
        bool storeUnlessStopped(std::uint64_t start, const std::function<void()>& store);
        void stopped();
    };

    const Clock::Duration syncInterval = std::chrono::seconds(60);
    const Clock::Duration initialSyncRetryDelay = std::chrono::seconds(1);
    const Clock::Duration minimumPeriodicSyncInterval = std::chrono::seconds(10);

private:
    SyncProcess(SyncClient syncClient, ActivitiesClient activitiesClient,
                ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                std::shared_ptr<Database::Database> database, InitialSyncFlag runningState,
                SyncNotifier::Setter setIsSyncing, std::shared_ptr<Clock> clock);

    Task<void> initialSync(Models::CurrentUser currentUser);
    void startRealtime(const Models::CurrentUser& currentUser, std::uint64_t start);
    void storeRealtime(const Models::CurrentUser& currentUser, std::uint64_t start);
    void startContinuousProcessing(const Models::CurrentUser& currentUser, std::uint64_t start);
    void startPeriodicSync(const Models::CurrentUser& currentUser, std::uint64_t start);

    const SyncClient syncClient_;
    const ActivitiesClient activitiesClient_;
    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const std::shared_ptr<Database::Database> database_;
    const InitialSyncFlag runningState_;
    const SyncNotifier::Setter setIsSyncing_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
    const std::shared_ptr<StartGate> gate_ = std::make_shared<StartGate>();
    std::shared_ptr<ProcessState> state_;
};

}  // namespace quoril::ApplicationStore
