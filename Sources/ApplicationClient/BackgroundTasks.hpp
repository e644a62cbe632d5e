#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quoril {
class Executor;
}

namespace quoril::ApplicationClient {

struct BackgroundTaskOptions {
    bool requiresExternalPower;
    bool requiresNetworkConnectivity;

    friend bool operator==(const BackgroundTaskOptions&, const BackgroundTaskOptions&) = default;
};

// The face of one launched task.
struct BackgroundTask {
    std::function<std::string()> identifier;
    // Called when the task's time runs out (the scheduler stops); nothing removes it.
    std::function<void(std::function<void()>)> setExpirationHandler;
    // Reports the end; only the first call counts.
    std::function<void(bool)> setTaskCompleted;
};

// Why a request was refused, with the codes of the platform's scheduler errors.
enum class BackgroundTaskSchedulerError : std::int64_t {
    unavailable = 1,
    tooManyPendingTaskRequests = 2,
    notPermitted = 3,
    immediateRunIneligible = 4,
};

// The text a scheduling failure is logged with: the name of the code, or nothing for another code.
std::optional<std::string_view> schedulerErrorText(std::int64_t code);

// The process's scheduler of deferred work, on the async runtime: a task registered under an identifier is
// launched, after a request for it is submitted, on the executor it was made with. A request for an
// identifier without a launch handler is not permitted; a second request for one identifier replaces the
// first; at most `maximumPendingRequests` wait at once. Thread-safe.
class BackgroundTaskScheduler : public std::enable_shared_from_this<BackgroundTaskScheduler> {
public:
    using Handler = std::function<void(BackgroundTask)>;
    static constexpr std::size_t maximumPendingRequests = 10;

    static std::shared_ptr<BackgroundTaskScheduler> make(std::shared_ptr<Executor> executor);
    // The process's scheduler, on the global pool.
    static std::shared_ptr<BackgroundTaskScheduler> shared();

    // False when the identifier already has a handler.
    bool registerTask(const std::string& identifier, Handler handler);
    // Throws nothing; answers the error that refused the request.
    std::optional<BackgroundTaskSchedulerError> submit(const std::string& identifier,
                                                        BackgroundTaskOptions options);
    // Drops every request not launched yet; launch handlers stay registered.
    void cancelAllTaskRequests();
    // Stops taking requests and calls the expiration handlers of the tasks still running.
    void shutdown();

    explicit BackgroundTaskScheduler(std::shared_ptr<Executor> executor);

private:
    struct Running;
    void launch(const std::string& identifier, std::uint64_t generation);

    std::shared_ptr<Executor> executor_;
    std::mutex mutex_;
    bool isShutDown_ = false;
    std::uint64_t nextGeneration_ = 0;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::map<std::string, std::uint64_t, std::less<>> pending_;
    std::map<std::uint64_t, std::shared_ptr<Running>> running_;
};

}  // namespace quoril::ApplicationClient
