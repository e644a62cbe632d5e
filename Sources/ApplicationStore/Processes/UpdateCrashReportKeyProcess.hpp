#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CrashReporting.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Clock.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace quoril::ApplicationStore {

// Keeps the stored crash-report key current while a registered user is signed in and the application is
// active: one request over the device's channel right after the start delay, then one per interval.
class UpdateCrashReportKeyProcess : public std::enable_shared_from_this<UpdateCrashReportKeyProcess> {
public:
    // Fetches the key over the device's channel and stores it; reports its failures to the log, never throws.
    using RequestCrashReportKey =
        std::function<Task<void>(Models::CurrentDevice device, LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket)>;

    struct Dependencies {
        std::shared_ptr<PhoenixClient::PhoenixClient> socket;
        LocalEnvironment::SecureStore secureStore;
        LocalEnvironment::SettingsStore settings;  // held, not read by the refresh
        Clock::Duration updateInterval = std::chrono::hours(24);
        // The application's: the process's own crash reporting is restarted with a changed key.
        RequestCrashReportKey requestCrashReportKey = [](Models::CurrentDevice device,
                                                         LocalEnvironment::SecureStore secureStore,
                                                         std::shared_ptr<PhoenixClient::PhoenixClient> socket) {
            return ApplicationStore::requestCrashReportKey(std::move(device), std::move(secureStore),
                                                           std::move(socket));
        };
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        RunningState runningState;
        std::function<Task<void>()> delay;                   // the start delay; randomStartDelay in production
        std::shared_ptr<Clock> clock = Clock::continuous();  // the pause between refreshes
    };

    static std::shared_ptr<UpdateCrashReportKeyProcess> make(Dependencies dependencies);
    UpdateCrashReportKeyProcess(const UpdateCrashReportKeyProcess&) = delete;
    UpdateCrashReportKeyProcess& operator=(const UpdateCrashReportKeyProcess&) = delete;

    // Starts the refresh loop in the task "update" unless one is stored there already.
    Task<void> update(Models::CurrentUser currentUser) const;
    Task<void> stop() const;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit UpdateCrashReportKeyProcess(Dependencies dependencies);
    static Task<void> refreshOnceStored(AsyncStream<bool> stored, std::weak_ptr<const UpdateCrashReportKeyProcess> weak,
                                        Models::CurrentUser currentUser, Clock::Duration interval);
    static Task<void> refreshPeriodically(std::weak_ptr<const UpdateCrashReportKeyProcess> weak,
                                          Models::CurrentUser currentUser, Clock::Duration interval);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
