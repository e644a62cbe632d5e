#pragma once

#include "ApplicationStore/RunningState/MacAppState.hpp"
#include "ApplicationStore/RunningState/iOSRunningAppState.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/Scheduler.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// The installation's small persistent state shared by every process: the desktop state and the touch
// layout's state, each one JSON column of the application-state row.
struct RunningState {
    using Provider = Models::SmartDocument::Provider;
    template <typename State>
    using Mutation = std::function<void(std::optional<State>&)>;

    // Why an update could not store its state; the update logs it and returns.
    enum class CodingErrorCase { couldNotEncodeMacAppState = 1, couldNotEncodeiOSAppState };
    class CodingError : public CaseError<CodingErrorCase> {
    public:
        explicit CodingError(CodingErrorCase errorCase);
    };

    std::function<std::optional<MacAppState>()> mac;
    // The state now, then after every change (consecutive equal states left out). Never fails: a read
    // failure keeps the last state read and is reported by macReadFailures.
    std::function<AnyPublisher<std::optional<MacAppState>, Never>()> macPublisher;
    // Runs the mutation once, synchronously, inside one write transaction, and stores the result;
    // subscribers get it once it is committed. Errors are logged, never thrown.
    std::function<void(const Mutation<MacAppState>&)> updateMac;
    std::function<std::optional<iOSRunningAppState>()> iOS;
    std::function<AnyPublisher<std::optional<iOSRunningAppState>, Never>()> iOSPublisher;
    std::function<void(const Mutation<iOSRunningAppState>&)> updateiOS;
    // The failure of the query that follows the Mac column (null while it reads), now and after every
    // change; a failed query is tried again after a pause. Lets waiters fail instead of waiting for values
    // that no longer come.
    std::function<AnyPublisher<std::exception_ptr, Never>()> macReadFailures;

    // Over the process's database. Retries of a failed query wait `retryPause` on the scheduler (by
    // default the database's publisher queue).
    static RunningState production(std::shared_ptr<Database::Database> database,
                                   std::shared_ptr<Scheduler> retryScheduler = nullptr,
                                   std::chrono::nanoseconds retryPause = std::chrono::seconds(5));
    // A fixed state for processes without storage: the defaults with the initial sync completed; updates do
    // nothing.
    static RunningState noop();

    // Default states, which an update starts from when nothing readable is stored.
    static MacAppState defaultMacAppState() { return MacAppState{}; }
    static iOSRunningAppState defaultiOSRunningAppState() { return iOSRunningAppState{}; }

    // Convenience members over the Mac state.
    std::optional<Provider> defaultModelForNewBrainstorm() const;
    std::optional<Provider> lastSmartDocumentProvider() const;
    std::optional<Provider> lastSearchProvider() const;
    // A server's address only while its settings exist and are enabled.
    std::optional<URL> lmStudioBaseURL() const;
    std::optional<URL> ollamaBaseURL() const;
    AsyncStream<std::optional<URL>> lmStudioBaseURLs() const;
    AsyncStream<std::optional<URL>> ollamaBaseURLs() const;
    bool isInitialSyncCompleted() const;
    AnyPublisher<bool, Never> initialSyncCompletionPublisher() const;
    // Returns once the Mac state says the initial sync completed; throws the error when the query that
    // follows the state fails meanwhile, instead of waiting for ever.
    Task<void> waitForInitialSyncCompletion() const;
    std::optional<std::vector<std::string>> aiSharingModelIDs() const;
    std::optional<BrainstormWindowPreferredSize> brainstormWindowPreferredSize() const;
    void setDefaultModelForNewBrainstorm(std::optional<Provider> provider) const;
    void setLastSmartDocumentProvider(std::optional<Provider> provider) const;
    void setLastSearchProvider(std::optional<Provider> provider) const;
    void setAISharingModelIDs(std::optional<std::vector<std::string>> ids) const;
    void setInitialSyncCompleted(bool completed) const;
    void resetInitialSyncState() const;
    void setBrainstormWindowPreferredWidth(double width) const;
    void setBrainstormWindowPreferredSize(double width, double height) const;
};

// The stored Mac state read through any handle, a transaction's included; absent when the read fails or
// nothing readable is stored.
std::optional<MacAppState> macAppState(SQLite::DatabaseProtocol& database);

}  // namespace quoril::ApplicationStore
