#pragma once

#include "Authentication/Authentication.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "CombineExtensions/KeyedSubscriptionStore.hpp"
#include "CombineExtensions/SingleSubscriptionStore.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "HTTPClient/SideEffect/HTTPEvent.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/LocalEnvironment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"
#include "Synchronized/Locked.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quoril::SQLite {
class DatabaseProtocol;
}

namespace quoril::Database {
class Database;
}

namespace quoril::HTTPClient {

// The side effect's own failures; they only reach the log.
class HTTPSideEffectError : public Error {
public:
    enum class Case {
        couldNotGetDownloadForInProgressDownloadID,
        couldNotGetInProgressUploadForID,
    };
    HTTPSideEffectError(Case errorCase, const Identifier& id);
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

// Runs the store's attachment transfers over the HTTP client: each start becomes an in-progress record and,
// after the attempt's delay, a transfer; the client's events keep the database current; failures the store must
// see come out as HTTPEvent values. The bookkeeping sits behind one lock, never held across a wait.
class HTTPSideEffect : public std::enable_shared_from_this<HTTPSideEffect> {
public:
    struct InputAction {
        struct HandleEventsFromBackgroundSession {
            std::string identifier;
            std::function<void()> completion;
        };
        struct StartDownload {
            Models::Download download;
        };
        struct StartUpload {
            Models::Upload upload;
        };
        std::variant<HandleEventsFromBackgroundSession, StartDownload, StartUpload> value;

        // The case and the record's identifier; never the handler or the record's other fields.
        std::string description() const;
    };

    using Attempts = std::map<Identifier, std::int64_t>;
    struct State {
        std::function<void()> backgroundURLSessionCompletion;
        std::map<Identifier, Identifier> inProgressDownloads;
        Attempts downloadAttempts;
        std::map<Identifier, Identifier> inProgressUploads;
        Attempts uploadAttempts;
    };

    // What waits: the attempt delays run on `clock`, the finish chains' retries on `retryScheduler` (the main
    // queue's by default), and a background session's completion handler on `mainQueue`.
    struct Timing {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Scheduler> retryScheduler;
        std::shared_ptr<Executor> mainQueue;
    };

    static std::shared_ptr<HTTPSideEffect> make(Authentication::Authentication authentication,
                                                LocalEnvironment::LocalEnvironment environment,
                                                std::shared_ptr<Database::Database> database, HTTPClient client,
                                                ReachabilityClient reachability, Timing timing = {});

    // Returns at once: every start runs in a task of its own.
    void receive(InputAction action);
    // The input stream ended: so does the output.
    void receiveCompletion();
    AnyPublisher<HTTPEvent, Never> events() const;

    // The delay before an attempt, from the attempts counted so far for the identifier (which it counts up):
    // 0.01 s, 30 s, 300 s, then 3600 s. A count below 1 reads as none.
    static Clock::Duration nextAttemptDelay(const Identifier& id, Attempts& attempts);
    // SQLite's abort, busy, interrupt and misuse: a finish transaction meeting one runs again.
    static bool isTransientDatabaseError(const std::exception_ptr& error);
    // n × 10 ms before the n-th run again.
    static Scheduler::Stride transientRetryDelay(std::int64_t retry);

    // A copy of the bookkeeping, for inspection.
    State state() const;

private:
    HTTPSideEffect(Authentication::Authentication authentication, LocalEnvironment::LocalEnvironment environment,
                   std::shared_ptr<Database::Database> database, HTTPClient client, ReachabilityClient reachability,
                   Timing timing);
    void subscribeToClient();
    void handleDelegateEvent(const DelegateEvent& event);
    void finishEventsForBackgroundSession();

    Task<void> beginDownload(Models::Download download);
    Task<void> beginUpload(Models::Upload upload);
    std::optional<std::pair<Models::InProgressDownload, Clock::Duration>> prepareDownload(
        State& state, const Models::Download& download);
    std::optional<std::pair<Models::InProgressUpload, Clock::Duration>> prepareUpload(State& state,
                                                                                       const Models::Upload& upload);
    // Nothing while an attempt of the record is under way; otherwise the attempt is counted and its in-progress
    // record saved, and the record comes back with the delay to wait.
    template <typename MakeRecord, typename Record = std::invoke_result_t<MakeRecord>>
    std::optional<std::pair<Record, Clock::Duration>> prepareAttempt(
        std::map<Identifier, Identifier>& inProgress, Attempts& attempts, const Identifier& id,
        MakeRecord makeRecord, void (*insert)(const Record&, SQLite::DatabaseProtocol&),
        std::string_view failureLine, std::string_view idName);

    void recordDownloadedBytes(const Identifier& id, std::int64_t received, std::int64_t expected);
    void handleDownloadFailed(const Identifier& id, const HTTPClientError& error,
                              const std::optional<std::string>& message);
    void handleDownloadFinished(const Identifier& id, const std::filesystem::path& location);
    Task<void> retryDownloadWhenConnected(Models::Download download);

    void recordUploadedBytes(const Identifier& id, std::int64_t sent);
    void handleUploadFailed(const Identifier& id, const HTTPClientError& error,
                            const std::optional<HTTPErrorResponse>& response);
    void handleUploadFinished(const Identifier& id);

    // The finish of a transfer: the transaction (run again on transient failures), then the follow-up; the
    // chain is kept under the key until it ends, and a failure goes to onFailure.
    template <typename Transaction, typename FollowUp, typename OnFailure>
    void storeFinishChain(const std::string& key, Transaction transaction, FollowUp followUp, OnFailure onFailure);
    void send(HTTPEvent event);
    Logger logger() const;

    Authentication::Authentication authentication_;
    LocalEnvironment::LocalEnvironment environment_;
    FileSystem fileSystem_;
    std::shared_ptr<Database::Database> database_;
    HTTPClient client_;
    ReachabilityClient reachability_;
    Timing timing_;
    Locked<State> state_{State{}};
    std::shared_ptr<CombineExtensions::SingleSubscriptionStore> clientSubscription_;
    std::shared_ptr<CombineExtensions::KeyedSubscriptionStore> subscriptions_;
    std::shared_ptr<PassthroughSubject<HTTPEvent, Never>> subject_;
    std::shared_ptr<AsyncExtensions::TaskStore> tasks_;
};

}  // namespace quoril::HTTPClient
