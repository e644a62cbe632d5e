#include "ApplicationStore/Processes/ProcessState.hpp"

#include "ApplicationStore/Processes/ProcessStartDelay.hpp"
#include "Platform/Async/AsyncStream.hpp"

#include <chrono>

namespace quoril::ApplicationStore {

namespace {

using Kind = ProcessState::StatusKind;
using Move = ProcessState::TransitionKind;

// The account's identifier for an account user, the device's for a device-only user.
const Identifier& identity(const Models::CurrentUser& user) {
    return user.id();
}

}  // namespace

ProcessState::StartDelay ProcessState::defaultStartDelay(std::shared_ptr<Clock> clock,
                                                         RandomMilliseconds milliseconds) {
    if (!milliseconds) {
        return [clock = std::move(clock)] { return randomStartDelay(clock); };
    }
    return [clock = std::move(clock), milliseconds = std::move(milliseconds)] {
        return startDelay(std::chrono::milliseconds(milliseconds()), clock);
    };
}

std::shared_ptr<ProcessState> ProcessState::make(ApplicationClient::ApplicationClient application,
                                                 Authentication::Authentication authentication,
                                                 std::function<Task<void>()> waitForInitialSyncCompletion,
                                                 StartDelay startDelay) {
    return std::shared_ptr<ProcessState>(new ProcessState(std::move(application), std::move(authentication),
                                                          std::move(waitForInitialSyncCompletion),
                                                          std::move(startDelay)));
}

void ProcessState::configure(StartDelayCompletion onStart, std::function<Task<void>()> onStop, bool withStartDelay,
                             bool waitForInitialSync) {
    std::function<Task<void>()> onStartDelay;
    if (withStartDelay || waitForInitialSync) {
        onStartDelay =
            processStartDelay({.waitsForStartDelay = withStartDelay, .waitsForInitialSync = waitForInitialSync},
                              startDelay_, waitForInitialSyncCompletion_);
    }
    setHandlers(std::move(onStart), std::move(onStop), std::move(onStartDelay));
}

void ProcessState::setHandlers(StartDelayCompletion onStart, std::function<Task<void>()> onStop,
                               std::function<Task<void>()> onStartDelay) {
    state_.access([&](Locked_& state) {
        state.handlers = Handlers{std::move(onStart), std::move(onStop), std::move(onStartDelay)};
    });
}

ProcessState::Status ProcessState::status() const {
    return state_.access([](const Locked_& state) { return state.status; });
}

ProcessState::Transition ProcessState::userChanged(const std::optional<Models::CurrentUser>& user) {
    if (user && !user->isRegistered()) return {};
    return state_.access([&](Locked_& state) -> Transition {
        Status& status = state.status;
        if (user) {
            switch (status.kind) {
                case Kind::waitingForUser:
                    status = {Kind::waitingForStartDelay, user};
                    return {Move::scheduleStartDelay, user};
                case Kind::inactiveAndSignedOut:
                case Kind::waitingForIsActive: status = {Kind::waitingForIsActive, user}; return {};
                case Kind::activeAndSignedIn:
                case Kind::waitingForStartDelay: status.user = user; return {};
            }
            return {};
        }
        switch (status.kind) {
            case Kind::activeAndSignedIn:
                status = {Kind::waitingForUser, std::nullopt};
                return {Move::stop, std::nullopt};
            case Kind::waitingForStartDelay:
                status = {Kind::waitingForUser, std::nullopt};
                return {Move::cancelStartDelay, std::nullopt};
            case Kind::waitingForIsActive: status = {Kind::inactiveAndSignedOut, std::nullopt}; return {};
            case Kind::inactiveAndSignedOut:
            case Kind::waitingForUser: return {};
        }
        return {};
    });
}

ProcessState::Transition ProcessState::activeChanged(bool isActive) {
    return state_.access([&](Locked_& state) -> Transition {
        Status& status = state.status;
        if (isActive) {
            switch (status.kind) {
                case Kind::waitingForIsActive:
                    status.kind = Kind::waitingForStartDelay;
                    return {Move::scheduleStartDelay, status.user};
                case Kind::inactiveAndSignedOut: status = {Kind::waitingForUser, std::nullopt}; return {};
                default: return {};
            }
        }
        switch (status.kind) {
            case Kind::activeAndSignedIn: status.kind = Kind::waitingForIsActive; return {Move::stop, std::nullopt};
            case Kind::waitingForStartDelay:
                status.kind = Kind::waitingForIsActive;
                return {Move::cancelStartDelay, std::nullopt};
            case Kind::waitingForUser: status = {Kind::inactiveAndSignedOut, std::nullopt}; return {};
            default: return {};
        }
    });
}

Task<void> ProcessState::runStartDelay(std::weak_ptr<ProcessState> weak, Identifier userID) {
    auto self = weak.lock();
    if (!self) co_return;
    auto onStartDelay = self->state_.access([](const Locked_& state) { return state.handlers.onStartDelay; });
    self.reset();
    if (onStartDelay) {
        auto delaying = onStartDelay();
        co_await std::move(delaying);
    }
    if (TaskBase::isCancelled()) co_return;
    self = weak.lock();
    if (!self) co_return;
    // Starts only for the user the delay was scheduled for, and only if nothing moved meanwhile.
    auto start =
        self->state_.access([&](Locked_& state) -> std::optional<std::pair<Models::CurrentUser, StartDelayCompletion>> {
            Status& status = state.status;
            if (status.kind != Kind::waitingForStartDelay || !status.user || identity(*status.user) != userID)
                return std::nullopt;
            status.kind = Kind::activeAndSignedIn;
            return std::make_pair(*status.user, state.handlers.onStart);
        });
    self.reset();
    if (!start || !start->second) co_return;
    auto starting = start->second(start->first);
    co_await std::move(starting);
}

void ProcessState::cancelStoredIfStopped(AsyncExtensions::TaskStore& tasks, std::initializer_list<std::string> keys) {
    if (!TaskBase::isCancelled()) return;
    for (const auto& key : keys) tasks.cancel(key);
}

Task<void> ProcessState::carryOut(Transition transition) {
    switch (transition.kind) {
        case Move::none: co_return;
        case Move::scheduleStartDelay:
            if (!transition.user) co_return;
            tasks_->storedTask("start-delay", std::nullopt, [weak = weak_from_this(), id = identity(*transition.user)] {
                return runStartDelay(weak, id);
            });
            co_return;
        case Move::cancelStartDelay: tasks_->cancel("start-delay"); co_return;
        case Move::stop: {
            tasks_->cancel("start-delay");
            auto onStop = state_.access([](const Locked_& state) { return state.handlers.onStop; });
            if (!onStop) co_return;
            auto stopping = onStop();
            co_await std::move(stopping);
            co_return;
        }
    }
}

void ProcessState::follow() {
    tasks_->storedTask("authentication", std::nullopt,
                       [weak = weak_from_this(), users = authentication_.users()]() -> Task<void> {
                           auto iterator = users.makeAsyncIterator();
                           for (;;) {
                               auto user = co_await iterator.next();
                               if (!user) co_return;
                               auto self = weak.lock();
                               if (!self) co_return;
                               auto transition = self->userChanged(*user);
                               auto carrying = self->carryOut(std::move(transition));
                               co_await std::move(carrying);
                           }
                       });
    tasks_->storedTask("isActive", std::nullopt,
                       [weak = weak_from_this(), active = application_.isActive()]() -> Task<void> {
                           auto iterator = active.makeAsyncIterator();
                           for (;;) {
                               auto isActive = co_await iterator.next();
                               if (!isActive) co_return;
                               auto self = weak.lock();
                               if (!self) co_return;
                               auto transition = self->activeChanged(*isActive);
                               auto carrying = self->carryOut(std::move(transition));
                               co_await std::move(carrying);
                           }
                       });
}

}  // namespace quoril::ApplicationStore
