#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Async/Task.hpp"
#include "Synchronized/Locked.hpp"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace quoril::ApplicationStore {

// The lifecycle of one background process: it starts once the application is active and a registered
// user is signed in, and stops when either ends.
class ProcessState : public std::enable_shared_from_this<ProcessState> {
public:
    enum class StatusKind {
        inactiveAndSignedOut,
        activeAndSignedIn,
        waitingForStartDelay,
        waitingForIsActive,
        waitingForUser
    };
    struct Status {
        StatusKind kind = StatusKind::inactiveAndSignedOut;
        std::optional<Models::CurrentUser> user;  // with the three cases that carry one
        friend bool operator==(const Status&, const Status&) = default;
    };
    enum class TransitionKind { none, scheduleStartDelay, cancelStartDelay, stop };
    struct Transition {
        TransitionKind kind = TransitionKind::none;
        std::optional<Models::CurrentUser> user;  // with scheduleStartDelay
    };
    using StartDelayCompletion = std::function<Task<void>(Models::CurrentUser)>;
    // A pause before a start; an interrupted pause ends early without failing.
    using StartDelay = std::function<Task<void>()>;
    // Gives a whole number of milliseconds from 500 to 1500 inclusive.
    using RandomMilliseconds = std::function<std::int64_t()>;

    // A pause of a uniformly random whole number of milliseconds from 500 to 1500 inclusive on the clock
    // (by default drawn from the secure random source).
    static StartDelay defaultStartDelay(std::shared_ptr<Clock> clock = Clock::continuous(),
                                        RandomMilliseconds milliseconds = nullptr);

    // waitForInitialSyncCompletion is the running state's wait (RunningState::waitForInitialSyncCompletion);
    // none for a process that never waits for it.
    static std::shared_ptr<ProcessState> make(ApplicationClient::ApplicationClient application,
                                              Authentication::Authentication authentication,
                                              std::function<Task<void>()> waitForInitialSyncCompletion = nullptr,
                                              StartDelay startDelay = defaultStartDelay());
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // Set before follow(); read under the lock, run outside it.
    void setHandlers(StartDelayCompletion onStart, std::function<Task<void>()> onStop,
                     std::function<Task<void>()> onStartDelay);
    // The owner's configuration, in one locked access: the handlers, and the pause before each start made
    // from two switches: first the start delay, then the wait for the initial sync, each when its switch
    // is on. With both off a start runs at once.
    void configure(StartDelayCompletion onStart, std::function<Task<void>()> onStop, bool withStartDelay,
                   bool waitForInitialSync);
    // Stores the tasks "authentication" and "isActive", which move the status as the user and the
    // application's activity change. Both hold the state weakly.
    void follow();

    Status status() const;
    // The status moves for a new user or a change of activity; the caller carries out the result.
    Transition userChanged(const std::optional<Models::CurrentUser>& user);
    Transition activeChanged(bool isActive);
    Task<void> carryOut(Transition transition);

    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

    // For a start that stores tasks, called after storing them: a stop that came while the start ran has
    // cancelled the start, and may have looked for these tasks before they were stored; they go here.
    static void cancelStoredIfStopped(AsyncExtensions::TaskStore& tasks, std::initializer_list<std::string> keys);

private:
    struct Handlers {
        StartDelayCompletion onStart;
        std::function<Task<void>()> onStop;
        std::function<Task<void>()> onStartDelay;
    };
    struct Locked_ {
        Status status;
        Handlers handlers;
    };
    ProcessState(ApplicationClient::ApplicationClient application, Authentication::Authentication authentication,
                 std::function<Task<void>()> waitForInitialSyncCompletion, StartDelay startDelay)
        : application_(std::move(application)),
          authentication_(std::move(authentication)),
          waitForInitialSyncCompletion_(std::move(waitForInitialSyncCompletion)),
          startDelay_(std::move(startDelay)) {}

    static Task<void> runStartDelay(std::weak_ptr<ProcessState> weak, Identifier userID);

    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const std::function<Task<void>()> waitForInitialSyncCompletion_;
    const StartDelay startDelay_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
    Locked<Locked_> state_{Locked_{}};
};

}  // namespace quoril::ApplicationStore
