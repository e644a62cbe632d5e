#pragma once

#include "LocalEnvironment/SecureStore.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Platform/Async/Task.hpp"
#include "PhoenixClient/PhoenixClient.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quoril::ApplicationStore {

// What the crash-reporting client is started with.
struct CrashReportingSettings {
    std::string reportAddress;  // the key
    bool performanceTracing = false;
    bool networkRequestTracking = false;
    bool methodSwizzling = false;
    bool viewTracing = false;
    bool userInteractionTracing = false;
    bool asyncStackTraces = true;
    double traceSampleRate = 0;

    friend bool operator==(const CrashReportingSettings&, const CrashReportingSettings&) = default;
};

// Starts crash reporting. No reporting library ships with this system: the production client only notes
// that reporting would start, and crashes are left to the system's core dumps.
struct CrashReportingClient {
    std::function<void(const CrashReportingSettings&)> start;

    static CrashReportingClient production();
};

// The process's crash reporting: the client and the key it was last started with. Used on the main executor
// only.
class CrashReporting {
public:
    explicit CrashReporting(CrashReportingClient client) : client_(std::move(client)) {}
    // The process's own, over the production client.
    static std::shared_ptr<CrashReporting> shared();

    // Starts the client with the key, unless it already runs with exactly this key.
    void start(const std::string& key);
    const std::optional<std::string>& startedKey() const noexcept { return startedKey_; }

private:
    CrashReportingClient client_;
    std::optional<std::string> startedKey_;
};

// Fetches the crash-report key on the device's channel, keeps it in the secure store and starts reporting
// with it on the main executor. Only an https key is taken; every failure is one log line and changes nothing.
Task<void> requestCrashReportKey(Models::CurrentDevice device, LocalEnvironment::SecureStore secureStore,
                                 std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                                 std::shared_ptr<CrashReporting> reporting = CrashReporting::shared());

namespace Command {

// At launch, on the main thread: starts reporting with the stored key, if there is one. Silent on failure.
void setUpCrashReporting(LocalEnvironment::SecureStore secureStore,
                         const std::shared_ptr<CrashReporting>& reporting = CrashReporting::shared());

}  // namespace Command
}  // namespace quoril::ApplicationStore
