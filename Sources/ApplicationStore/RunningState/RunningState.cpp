#include "ApplicationStore/RunningState/RunningState.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/ApplicationStateTable.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/HandleEvents.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <mutex>
#include <string>

namespace quoril::ApplicationStore {

using Database::ApplicationStateTable;
using SQLite::DatabaseProtocol;

RunningState::CodingError::CodingError(CodingErrorCase errorCase)
    : CaseError("RunningState.CodingError", errorCase,
                errorCase == CodingErrorCase::couldNotEncodeMacAppState ? "couldNotEncodeMacAppState"
                                                                        : "couldNotEncodeiOSAppState") {}

namespace {

const Logger& runningStateLog() {
    static const Logger log = Logs::makeLog("running-state");
    return log;
}

std::string joined(const UnreadableMembers& members) {
    std::string text;
    for (const auto& member : members) text += (text.empty() ? "" : ", ") + member;
    return text;
}

// What differs between the two columns.
template <typename State>
struct Column;

template <>
struct Column<MacAppState> {
    static constexpr std::string_view name = "mac";
    static constexpr auto encodingError = RunningState::CodingErrorCase::couldNotEncodeMacAppState;
    static const std::string& sql() { return ApplicationStateTable::getMacSQL(); }
    static std::optional<std::string> read(DatabaseProtocol& database) {
        return ApplicationStateTable::getMac(database);
    }
    static std::optional<std::string> text(const Database::ApplicationState& row) { return row.mac; }
    static void write(const std::string& text, DatabaseProtocol& database) {
        ApplicationStateTable::upsertMac(text, database);
    }
    static void clear(DatabaseProtocol& database) { ApplicationStateTable::deleteMac(database); }
};

template <>
struct Column<iOSRunningAppState> {
    static constexpr std::string_view name = "iOS";
    static constexpr auto encodingError = RunningState::CodingErrorCase::couldNotEncodeiOSAppState;
    static const std::string& sql() { return ApplicationStateTable::getiOSSQL(); }
    static std::optional<std::string> read(DatabaseProtocol& database) {
        return ApplicationStateTable::getiOS(database);
    }
    static std::optional<std::string> text(const Database::ApplicationState& row) { return row.ios; }
    static void write(const std::string& text, DatabaseProtocol& database) {
        ApplicationStateTable::upsertiOS(text, database);
    }
    static void clear(DatabaseProtocol& database) { ApplicationStateTable::deleteiOS(database); }
};

// The stored text decoded, with what it could not read; absent for text that is no state at all.
template <typename State>
std::optional<State> decoded(const std::string& text, UnreadableMembers& unreadable) {
    try {
        return State::fromJSON(JSON::decode(text), unreadable);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One column followed for this process: a subject holding the last state read, fed by the column's query
// while anybody listens, and updates that send what they committed.
template <typename State>
class StoredColumn : public std::enable_shared_from_this<StoredColumn<State>> {
public:
    using Optional = std::optional<State>;

    StoredColumn(std::shared_ptr<Database::Database> database, std::shared_ptr<Scheduler> scheduler,
                 Scheduler::Stride pause)
        : database_(std::move(database)), scheduler_(std::move(scheduler)), pause_(pause) {
        subject_ = CurrentValueSubject<Optional, Never>::make(readNow());
    }

    Optional current() const { return subject_->value(); }

    AnyPublisher<Optional, Never> publisher() {
        std::weak_ptr<StoredColumn> weak = this->weak_from_this();
        return eraseToAnyPublisher(subject_ | removeDuplicates() |
                                   handleEvents<Optional, Never>({.receiveSubscription =
                                                                      [weak](const auto&) {
                                                                          if (auto self = weak.lock()) self->attach();
                                                                      },
                                                                  .receiveCancel =
                                                                      [weak] {
                                                                          if (auto self = weak.lock()) self->detach();
                                                                      }}));
    }

    AnyPublisher<std::exception_ptr, Never> failures() const { return eraseToAnyPublisher(failures_); }

    void update(const RunningState::Mutation<State>& mutation) {
        std::optional<Optional> committed;
        try {
            database_->inTransaction([&](DatabaseProtocol& database) {
                Optional state = readForUpdate(database);
                if (!state) state = State{};
                mutation(state);
                if (!state) {
                    Column<State>::clear(database);
                } else {
                    Column<State>::write(encoded(*state), database);
                }
                committed = std::move(state);
            });
        } catch (...) {
            runningStateLog().error("could not update " + std::string(Column<State>::name) + ":",
                                    {logPublic("error", errorDescription(std::current_exception()))});
            return;
        }
        // Only a committed state reaches subscribers, and never inside the write transaction.
        subject_->send(std::move(*committed));
    }

private:
    // The reading rule: absent for no row, a NULL or non-text column, text that is no state, or a failed read.
    Optional readNow() {
        try {
            auto text = Column<State>::read(*database_);
            return text ? decodedReporting(*text) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void received(const SQLite::Rows& rows) {
        Optional state;
        if (!rows.empty()) {
            if (auto text = Column<State>::text(ApplicationStateTable::fromRow(rows.front())))
                state = decodedReporting(*text);
        }
        subject_->send(std::move(state));
        if (failures_->value()) failures_->send(std::exception_ptr());
    }

    // Decodes, logging the members left out once per stored text.
    Optional decodedReporting(const std::string& text) {
        UnreadableMembers unreadable;
        auto state = decoded<State>(text, unreadable);
        if (!unreadable.empty()) {
            std::lock_guard lock(mutex_);
            if (reportedText_ == text) return state;
            reportedText_ = text;
            runningStateLog().error("read " + std::string(Column<State>::name) + ": left out unreadable members",
                                    {logPublic("members", joined(unreadable))});
        }
        return state;
    }

    // The stored state as the update's starting point. A text that is an object without a readable
    // "version" keeps its readable members instead of giving way to the default; whatever cannot be read is
    // logged before the state is written back without it.
    Optional readForUpdate(DatabaseProtocol& database) {
        std::optional<std::string> text;
        try {
            text = Column<State>::read(database);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!text) return std::nullopt;
        UnreadableMembers unreadable;
        auto state = decoded<State>(*text, unreadable);
        if (!state) {
            try {
                auto json = JSON::decode(*text);
                if (json.isObject()) {
                    json.set("version", std::int64_t{1});
                    state = State::fromJSON(json, unreadable);
                    unreadable.insert(unreadable.begin(), "version");
                }
            } catch (const std::exception&) {
            }
        }
        if (!unreadable.empty())
            runningStateLog().error(
                "update " + std::string(Column<State>::name) + ": writing back without unreadable members",
                {logPublic("members", joined(unreadable))});
        return state;
    }

    static std::string encoded(const State& state) {
        try {
            return state.toJSON().encode();
        } catch (const JSON::Error&) {
            std::throw_with_nested(RunningState::CodingError(Column<State>::encodingError));
        }
    }

    void attach() {
        bool connect = false;
        {
            std::lock_guard lock(mutex_);
            connect = subscribers_++ == 0;
        }
        if (!connect) return;
        // A failure of an earlier connection is no news for the new one.
        if (failures_->value()) failures_->send(std::exception_ptr());
        this->connect();
    }

    void detach() {
        AnyCancellable connection;
        {
            std::lock_guard lock(mutex_);
            if (--subscribers_ > 0) return;
            ++generation_;
            connection = std::move(connection_);
        }
        connection.cancel();
    }

    // Subscribes to the column's query outside the lock: its first rows may arrive before subscribe returns.
    void connect() {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            generation = generation_;
        }
        std::weak_ptr<StoredColumn> weak = this->weak_from_this();
        auto connection = database_->publisher(Column<State>::sql()) |
                          sink(
                              [weak, generation](const Completion<std::exception_ptr>& completion) {
                                  auto self = weak.lock();
                                  if (self && completion.error) self->failed(generation, *completion.error);
                              },
                              [weak](const SQLite::Rows& rows) {
                                  if (auto self = weak.lock()) self->received(rows);
                              });
        std::lock_guard lock(mutex_);
        if (generation == generation_ && subscribers_ > 0)
            connection_ = std::move(connection);
        else
            connection.cancel();
    }

    // The last state read stays; waiters learn of the failure; the query is tried again after the pause.
    void failed(std::uint64_t generation, const std::exception_ptr& error) {
        runningStateLog().error("could not read " + std::string(Column<State>::name) + ":",
                                {logPublic("error", errorDescription(error))});
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            ++generation_;
            connection_ = AnyCancellable();
        }
        std::weak_ptr<StoredColumn> weak = this->weak_from_this();
        const auto retryGeneration = generation + 1;
        scheduler_->schedule(Scheduler::advanced(scheduler_->now(), pause_), scheduler_->minimumTolerance(),
                             [weak, retryGeneration] {
                                 auto self = weak.lock();
                                 if (!self) return;
                                 {
                                     std::lock_guard lock(self->mutex_);
                                     if (retryGeneration != self->generation_ || self->subscribers_ == 0) return;
                                 }
                                 self->connect();
                             });
        // Reported once the retry is set, so that whoever hears of the failure finds the retry waiting.
        failures_->send(error);
    }

    const std::shared_ptr<Database::Database> database_;
    const std::shared_ptr<Scheduler> scheduler_;
    const Scheduler::Stride pause_;
    std::shared_ptr<CurrentValueSubject<Optional, Never>> subject_;
    // The query's failure while it waits for its retry; null while it reads.
    const std::shared_ptr<CurrentValueSubject<std::exception_ptr, Never>> failures_ =
        CurrentValueSubject<std::exception_ptr, Never>::make(nullptr);
    std::mutex mutex_;
    int subscribers_ = 0;
    std::uint64_t generation_ = 0;
    AnyCancellable connection_;
    std::string reportedText_;
};

}  // namespace

RunningState RunningState::production(std::shared_ptr<Database::Database> database,
                                      std::shared_ptr<Scheduler> retryScheduler, std::chrono::nanoseconds retryPause) {
    if (!retryScheduler) retryScheduler = ExecutorScheduler::make(database->sqlite()->publisherQueue());
    auto mac = std::make_shared<StoredColumn<MacAppState>>(database, retryScheduler, retryPause);
    auto ios = std::make_shared<StoredColumn<iOSRunningAppState>>(database, retryScheduler, retryPause);
    return RunningState{
        .mac = [mac] { return mac->current(); },
        .macPublisher = [mac] { return mac->publisher(); },
        .updateMac = [mac](const Mutation<MacAppState>& mutation) { mac->update(mutation); },
        .iOS = [ios] { return ios->current(); },
        .iOSPublisher = [ios] { return ios->publisher(); },
        .updateiOS = [ios](const Mutation<iOSRunningAppState>& mutation) { ios->update(mutation); },
        .macReadFailures = [mac] { return mac->failures(); },
    };
}

RunningState RunningState::noop() {
    MacAppState mac;
    mac.isInitialSyncCompleted = true;
    iOSRunningAppState ios;
    ios.isInitialSyncCompleted = true;
    return RunningState{
        .mac = [mac] { return std::optional<MacAppState>(mac); },
        .macPublisher = [mac] { return eraseToAnyPublisher(Just<std::optional<MacAppState>>(mac)); },
        .updateMac = [](const Mutation<MacAppState>&) {},
        .iOS = [ios] { return std::optional<iOSRunningAppState>(ios); },
        .iOSPublisher = [ios] { return eraseToAnyPublisher(Just<std::optional<iOSRunningAppState>>(ios)); },
        .updateiOS = [](const Mutation<iOSRunningAppState>&) {},
        .macReadFailures = [] { return eraseToAnyPublisher(Empty<std::exception_ptr, Never>()); },
    };
}

std::optional<MacAppState> macAppState(SQLite::DatabaseProtocol& database) {
    try {
        auto text = ApplicationStateTable::getMac(database);
        UnreadableMembers ignored;
        return text ? decoded<MacAppState>(*text, ignored) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quoril::ApplicationStore
