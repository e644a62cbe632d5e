#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "Authentication/Authentication.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Platform/Async/Task.hpp"
#include "Synchronized/Locked.hpp"

#include <functional>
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

    static std::shared_ptr<ProcessState> make(ApplicationClient::ApplicationClient application,
                                              Authentication::Authentication authentication);
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // Set before follow(); read under the lock, run outside it.
    void setHandlers(StartDelayCompletion onStart, std::function<Task<void>()> onStop,
                     std::function<Task<void>()> onStartDelay);
    // Stores the tasks "authentication" and "isActive", which move the status as the user and the
    // application's activity change. Both hold the state weakly.
    void follow();

    Status status() const;
    // The status moves for a new user or a change of activity; the caller carries out the result.
    Transition userChanged(const std::optional<Models::CurrentUser>& user);
    Transition activeChanged(bool isActive);
    Task<void> carryOut(Transition transition);

    const std::shared_ptr<AsyncExtensions::TaskStore>& tasks() const { return tasks_; }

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
    ProcessState(ApplicationClient::ApplicationClient application, Authentication::Authentication authentication)
        : application_(std::move(application)), authentication_(std::move(authentication)) {}

    static Task<void> runStartDelay(std::weak_ptr<ProcessState> weak, Identifier userID);

    const ApplicationClient::ApplicationClient application_;
    const Authentication::Authentication authentication_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_ = AsyncExtensions::TaskStore::make();
    Locked<Locked_> state_{Locked_{}};
};

}  // namespace quoril::ApplicationStore
