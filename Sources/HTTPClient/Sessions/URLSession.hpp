#pragma once

#include "HTTPClient/Delegate/HTTPClientDelegate.hpp"
#include "HTTPClient/Transfers/TaskDescription.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"
#include "Platform/Async/Executor.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Net/HTTPEngine.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quoril::HTTPClient {

// What answered a request: an HTTP response, or a plain one (a URL, a length and perhaps a MIME type) when the
// answer did not come over HTTP.
struct URLResponse {
    std::string url;
    std::int64_t expectedContentLength = -1;
    std::optional<std::string> mimeType;
    std::optional<Net::Response> http;

    static URLResponse from(Net::Response response);
};

// One session of transfers on the process's engine: its configuration, its live tasks and its validity flag.
// Every callback of its tasks goes to its delegate on the delegate queue. A background session is an ordinary
// one here: its tasks end with the process. A session without a delegate (the process's shared session) only
// runs the awaited requests below.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    struct Configuration {
        // Set for a background session only.
        std::optional<std::string> identifier;
        // The session's idle limit for requests; each request carries its own (60 s unless its builder says
        // otherwise), so this is the session's record of it, not an override.
        std::optional<std::chrono::milliseconds> timeoutIntervalForRequest;
        std::optional<std::string> sharedContainerIdentifier;
        bool sessionSendsLaunchEvents = false;
    };
    struct Task {
        std::int64_t taskIdentifier = 0;
        TaskDescription::TaskKind kind = TaskDescription::TaskKind::data;
        std::optional<std::string> taskDescription;
    };

    static std::shared_ptr<URLSession> make(Configuration configuration, std::string sessionDescription,
                                            std::shared_ptr<HTTPClientDelegate> delegate,
                                            std::shared_ptr<Executor> delegateQueue,
                                            std::shared_ptr<Net::HTTPEngine> engine);

    const Configuration& configuration() const noexcept { return configuration_; }
    const std::string& sessionDescription() const noexcept { return sessionDescription_; }
    bool isValid() const noexcept { return valid_.load(); }
    void markInvalid() noexcept { valid_.store(false); }

    // A suspended task. Throws the Cocoa error fileNoSuchFile when a body file is missing.
    Task makeTask(Net::Request request, TaskDescription::TaskKind kind, std::optional<std::string> taskDescription,
                  Net::TaskOptions options = {});
    // A request whose body is collected in memory and handed to the awaiting task, not to the delegate. Cancelling
    // that task cancels the transfer. Throws the transfer's error (NSURLErrorDomain).
    quoril::Task<std::pair<Data, URLResponse>> data(Net::Request request);
    // A request whose body arrives while the caller iterates it; returns once the response's head is there.
    // Dropping the sequence unread cancels the transfer.
    quoril::Task<std::pair<AnyAsyncSequence<Data>, URLResponse>> bytes(Net::Request request);

    // A suspended task of this session whose callbacks are the caller's, not the delegate's.
    std::int64_t add(Net::Request request, TaskDescription::TaskKind kind, std::optional<std::string> taskDescription,
                     Net::TaskOptions options, Net::TaskCallbacks callbacks);
    void resume(std::int64_t taskIdentifier);
    void cancel(std::int64_t taskIdentifier);
    // The tasks that have not completed, in the order they were made.
    std::vector<Task> allTasks() const;
    // Marks the session invalid; its running tasks go on to their end.
    void finishTasksAndInvalidate() { markInvalid(); }

private:
    URLSession(Configuration configuration, std::string sessionDescription,
               std::shared_ptr<HTTPClientDelegate> delegate, std::shared_ptr<Executor> delegateQueue,
               std::shared_ptr<Net::HTTPEngine> engine);
    void forget(std::int64_t taskIdentifier);

    const Configuration configuration_;
    const std::string sessionDescription_;
    const std::shared_ptr<HTTPClientDelegate> delegate_;
    const std::shared_ptr<Executor> delegateQueue_;
    const std::shared_ptr<Net::HTTPEngine> engine_;
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;
    std::map<std::int64_t, Task> tasks_;
};

}  // namespace quoril::HTTPClient
