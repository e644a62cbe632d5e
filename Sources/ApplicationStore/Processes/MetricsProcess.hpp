#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "ApplicationStore/Processes/ProcessState.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Tables/UsageData.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Platform/Async/Clock.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Reports the device's usage counters to the server's metrics endpoint while a user is signed in: when the
// counters or the reachability change, some counter is above zero and the network is reachable, at most once
// a minute; a report that the server took is subtracted, so what was counted meanwhile stays for the next.
// Staff accounts never report.
class MetricsProcess : public std::enable_shared_from_this<MetricsProcess> {
public:
    struct Dependencies {
        ApplicationClient::ApplicationClient application;
        Authentication::Authentication authentication;
        std::shared_ptr<Database::Database> database;
        HTTPClient::HTTPClient http;
        ReachabilityClient reachability;
        std::function<Task<void>()> delay;  // the start delay; randomStartDelay in production
        std::shared_ptr<Clock> clock = Clock::continuous();
    };

    static constexpr std::chrono::seconds throttleInterval{60};
    static constexpr std::chrono::seconds requestTimeout{60};

    static std::shared_ptr<MetricsProcess> make(Dependencies dependencies);
    MetricsProcess(const MetricsProcess&) = delete;
    MetricsProcess& operator=(const MetricsProcess&) = delete;

    // The report's body: compact JSON with sorted keys, "counts" holding all fifteen counters.
    static std::string body(const Database::Metrics& counts, const std::string& deviceModel,
                            const std::string& osVersion);
    // Sends one report; throws the transport's error, or HTTPClientError.httpError for any status but 201.
    Task<void> post(Database::Metrics counts) const;
    // Reports until cancelled or until the counters cannot be read.
    Task<void> report(Models::CurrentUser user) const;

    const std::shared_ptr<ProcessState>& state() const { return state_; }
    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

private:
    explicit MetricsProcess(Dependencies dependencies);

    const Dependencies dependencies_;
    const std::shared_ptr<ProcessState> state_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
};

}  // namespace quoril::ApplicationStore
