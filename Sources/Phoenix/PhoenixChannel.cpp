#include "Phoenix/PhoenixChannel.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Phoenix/Conversions.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Phoenix/PhoenixLog.hpp"
#include "Phoenix/PhoenixSocket.hpp"

namespace quoril::Phoenix {
namespace {

// A join push that got no reply in time, with the ref it was written with (if it was).
struct JoinTimeoutError : std::exception {
    explicit JoinTimeoutError(std::optional<Ref> joinRef) : joinRef(joinRef) {}
    std::optional<Ref> joinRef;
};

bool endsJoinQuietly(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NotReadyToJoinError&) {
        return true;
    } catch (const PhoenixError& phoenixError) {
        return phoenixError.phoenixCase() == PhoenixError::Case::leavingChannel;
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A rejoin ends on these: the channel was never asked to join, or it is leaving.
bool endsRejoin(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NotReadyToJoinError&) {
        return true;
    } catch (const PhoenixError& phoenixError) {
        return phoenixError.phoenixCase() == PhoenixError::Case::leavingChannel;
    } catch (...) {
        return false;
    }
}

// Only the attempt that this call made or waited for may settle the channel: by the time a waiter runs, a
// phx_error or a closed socket may have ended that attempt and a newer one may be under way, which neither
// its state nor its rejoin task may be taken from.
bool isAttemptUnderWay(PhoenixChannel::Connection connection, const void* joining, const void* awaited) {
    return connection == PhoenixChannel::Connection::joining && awaited && joining == awaited;
}

std::exception_ptr cancellation() {
    return std::make_exception_ptr(CancellationError());
}

}  // namespace

std::shared_ptr<PhoenixChannel> PhoenixChannel::make(std::string topic, JSON joinPayload,
                                                     std::shared_ptr<PhoenixSocket> socket,
                                                     std::vector<double> rejoinDelay) {
    return std::shared_ptr<PhoenixChannel>(
        new PhoenixChannel(std::move(topic), std::move(joinPayload), std::move(socket), std::move(rejoinDelay)));
}

PhoenixChannel::PhoenixChannel(std::string topic, JSON joinPayload, std::shared_ptr<PhoenixSocket> socket,
                               std::vector<double> rejoinDelay)
    : topic_(std::move(topic)),
      joinPayload_(std::move(joinPayload)),
      socket_(std::move(socket)),
      state_(State{}),
      messageSubject_(PassthroughSubject<Message, Never>::make()),
      tasks_(AsyncExtensions::TaskStore::make()) {
    state_.access([&](State& state) { state.rejoinDelay = std::move(rejoinDelay); });
}

PhoenixChannel::~PhoenixChannel() {
    tasks_->cancelAll();
}

PhoenixChannel::Connection PhoenixChannel::connection() const {
    return state_.access([](const State& state) { return state.connection; });
}

int PhoenixChannel::rejoinAttempts() const {
    return state_.access([](const State& state) { return state.rejoinAttempts; });
}

void PhoenixChannel::setReadyToJoin() {
    state_.access([](State& state) { state.isReadyToJoin = true; });
}

AsyncStream<Message> PhoenixChannel::messages() const {
    return AnyPublisher<Message, Never>(messageSubject_) | AsyncExtensions::allAsyncValues();
}

std::optional<Ref> PhoenixChannel::joinRefOf(const State& state) {
    switch (state.connection) {
    case Connection::joined: return state.joined->ref;
    case Connection::joining:
    case Connection::errored: return state.currentJoinRef;
    case Connection::leaving: return state.leavingRef ? state.leavingRef : state.currentJoinRef;
    case Connection::left:
    case Connection::unjoined: return std::nullopt;
    }
    return std::nullopt;
}

Clock::Instant PhoenixChannel::deadline(std::optional<double> timeout) const {
    const auto span = timeout ? nanoseconds(*timeout) : socket_->timeout();
    return socket_->clock()->now() + duration(span);
}

Task<JSON> PhoenixChannel::join(std::optional<double> timeout) {
    enum class Step { fail, done, wait, attempt };
    Step step = Step::fail;
    std::exception_ptr error;
    Joined joined;
    std::shared_ptr<JoinFuture> future;
    std::size_t delayIndex = 0;
    std::optional<double> attemptTimeout;
    state_.access([&](State& state) {
        if (!state.isReadyToJoin) {
            error = std::make_exception_ptr(NotReadyToJoinError());
            return;
        }
        switch (state.connection) {
        case Connection::joined:
            step = Step::done;
            joined = *state.joined;
            return;
        case Connection::joining:
            step = Step::wait;
            future = state.joining;
            return;
        case Connection::leaving:
        case Connection::left: error = std::make_exception_ptr(PhoenixError::leavingChannel()); return;
        case Connection::errored:
        case Connection::unjoined:
            step = Step::attempt;
            future = JoinFuture::make();
            state.connection = Connection::joining;
            state.joining = future;
            delayIndex = std::min<std::size_t>(static_cast<std::size_t>(state.rejoinAttempts), state.rejoinDelay.size() - 1);
            ++state.rejoinAttempts;
            if (timeout) state.lastJoinTimeout = timeout;
            attemptTimeout = timeout ? timeout : state.lastJoinTimeout;
            return;
        }
    });
    if (error) std::rethrow_exception(error);
    if (step == Step::done) co_return joinSucceeded(joined, nullptr);
    Result<Joined> outcome = Result<Joined>::failure(cancellation());
    if (step == Step::wait) {
        auto waiting = future->result();
        outcome = co_await std::move(waiting);
    } else {
        auto attempting = detail::resultOf(attemptJoin(delayIndex, attemptTimeout));
        outcome = co_await std::move(attempting);
    }
    if (outcome.isSuccess()) co_return joinSucceeded(outcome.get(), future);
    std::rethrow_exception(joinFailed(outcome.error(), timeout, future, step == Step::attempt));
}

Task<PhoenixChannel::Joined> PhoenixChannel::attemptJoin(std::size_t delayIndex, std::optional<double> timeout) {
    const double delay = state_.access([&](const State& state) { return state.rejoinDelay[delayIndex]; });
    auto sleeping = TaskBase::sleep(duration(nanoseconds(delay)), socket_->clock());
    co_await std::move(sleeping);
    auto push = Push::make(topic_, Event::join(), joinPayload_, deadline(timeout));
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto requesting = detail::resultOf(socket_->pushes()->request(push));
    auto outcome = co_await std::move(requesting);
    if (!outcome.isSuccess()) {
        if (isTimeout(outcome.error())) throw JoinTimeoutError(push->ref());
        std::rethrow_exception(outcome.error());
    }
    const auto& message = outcome.get();
    const auto reply = message.reply();
    if (!reply.isOk) throw PhoenixError::channelErrorWithResponse(topic_, "phx_join", reply.response);
    co_return Joined{*message.ref, reply.response};
}

JSON PhoenixChannel::joinSucceeded(const Joined& joined, const std::shared_ptr<JoinFuture>& awaited) {
    std::shared_ptr<JoinFuture> taken;
    bool isJoined = false;
    state_.access([&](State& state) {
        if (isAttemptUnderWay(state.connection, state.joining.get(), awaited.get())) {
            state.connection = Connection::joined;
            state.joined = joined;
            state.rejoinAttempts = 0;
            state.currentJoinRef = joined.ref;
            taken = std::exchange(state.joining, nullptr);
        }
        isJoined = state.connection == Connection::joined;
    });
    if (isJoined) tasks_->cancel("rejoin");
    phoenixLogger().debug("join", {logPublic("channel", topic_)});
    if (taken) taken->resolve(joined);
    return joined.reply;
}

std::exception_ptr PhoenixChannel::joinFailed(std::exception_ptr error, std::optional<double> timeout,
                                              const std::shared_ptr<JoinFuture>& awaited, bool attempted) {
    std::optional<Ref> timedOutRef;
    bool timedOut = false;
    try {
        std::rethrow_exception(error);
    } catch (const JoinTimeoutError& joinTimeout) {
        timedOut = true;
        timedOutRef = joinTimeout.joinRef;
        error = std::make_exception_ptr(TimeoutError());
    } catch (...) {
    }
    if (!timedOut && endsJoinQuietly(error)) {
        // An attempt of this call that was cancelled settles the channel, so later joins do not wait on it.
        if (attempted && isCancellation(error)) {
            std::shared_ptr<JoinFuture> taken;
            state_.access([&](State& state) {
                if (!isAttemptUnderWay(state.connection, state.joining.get(), awaited.get())) return;
                state.connection = Connection::errored;
                taken = std::exchange(state.joining, nullptr);
            });
            if (taken) taken->fail(error);
        }
        return error;
    }
    std::shared_ptr<JoinFuture> taken;
    state_.access([&](State& state) {
        if (!isAttemptUnderWay(state.connection, state.joining.get(), awaited.get())) return;
        state.connection = Connection::errored;
        if (timedOut) state.currentJoinRef.reset();
        taken = std::exchange(state.joining, nullptr);
    });
    if (taken) taken->fail(error);
    phoenixLogger().error("join", {logPublic("channel", topic_), logPublic("error", errorText(error))});
    if (timedOutRef) {
        std::weak_ptr<PhoenixChannel> weak = weak_from_this();
        const auto ref = *timedOutRef;
        // The task may run before the store has answered, on another thread: it waits for the answer, so
        // that a refused duplicate sends nothing and the entry's removal at the end finds it.
        auto stored = AsyncExtensions::AsyncThrowingFuture<void>::make();
        const bool accepted = tasks_->storedNewTask(
            "leave-" + ref.description(), std::nullopt, [weak, ref, timeout, stored]() -> Task<void> {
                auto storing = stored->result();
                const auto storedOutcome = co_await std::move(storing);
                if (!storedOutcome.isSuccess() || TaskBase::isCancelled()) co_return;
                auto self = weak.lock();
                if (!self) co_return;
                auto leaving = self->sendLeave(ref, timeout);
                co_await std::move(leaving);
            });
        if (accepted) {
            stored->resolve();
        } else {
            stored->fail(cancellation());
        }
    }
    startRejoin(timeout);
    return error;
}

Task<void> PhoenixChannel::sendLeave(Ref joinRef, std::optional<double> timeout) {
    auto push = Push::make(topic_, Event::leave(), JSON::dictionary(), deadline(timeout));
    push->setRef(socket_->nextRef(), joinRef);
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto sending = detail::resultOf(socket_->pushes()->send(push));
    co_await std::move(sending);
    tasks_->cancel("leave-" + joinRef.description());
}

bool PhoenixChannel::needsRejoin() const {
    return state_.access([](const State& state) { return state.isReadyToJoin && state.connection == Connection::errored; });
}

void PhoenixChannel::startRejoin(std::optional<double> timeout) {
    std::weak_ptr<PhoenixChannel> weak = weak_from_this();
    // The token lets the task drop its own entry when it ends, and no later rejoin's. The task runs before
    // the store accepts or refuses it, possibly on another thread: it waits for the store's answer, so that
    // a refused rejoin (one runs already) never counts an attempt or joins.
    auto token = std::make_shared<const char>();
    auto stored = AsyncExtensions::AsyncThrowingFuture<void>::make();
    const bool accepted = tasks_->storedNewTask(
        "rejoin", token, std::nullopt, [weak, timeout, token, stored] { return rejoin(weak, timeout, token, stored); });
    if (accepted) {
        stored->resolve();
    } else {
        stored->fail(cancellation());
    }
}

Task<void> PhoenixChannel::rejoin(std::weak_ptr<PhoenixChannel> weak, std::optional<double> timeout,
                                  std::shared_ptr<const void> token,
                                  std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<void>> stored) {
    auto storing = stored->result();
    const auto storedOutcome = co_await std::move(storing);
    if (!storedOutcome.isSuccess() || TaskBase::isCancelled()) co_return;
    // Joins until the channel is joined, left or not asked to join. While this task is stored, failed joins
    // start no rejoin of their own, so each failure here is followed by the next attempt, which waits the
    // next delay of the table.
    for (;;) {
        auto self = weak.lock();
        if (!self) co_return;
        auto joining = detail::resultOf(self->join(timeout));
        const auto outcome = co_await std::move(joining);
        if (TaskBase::isCancelled()) co_return;
        if (!outcome.isSuccess() && !endsRejoin(outcome.error())) continue;
        // A join that failed after this attempt succeeded could not start a rejoin while this entry stood:
        // once it is gone, start one if the channel still needs it.
        self->tasks_->removeOwned("rejoin", token);
        if (self->needsRejoin()) self->startRejoin(timeout);
        co_return;
    }
}

Task<void> PhoenixChannel::leave(std::optional<double> timeout) {
    tasks_->cancel("rejoin");
    const auto leaveDeadline = deadline(timeout);
    std::shared_ptr<JoinFuture> cancelledJoin;
    std::shared_ptr<LeaveFuture> running;
    bool pushLeave = false;
    state_.access([&](State& state) {
        switch (state.connection) {
        case Connection::joined:
            state.leavingRef = state.joined->ref;
            state.leaving = LeaveFuture::make();
            state.connection = Connection::leaving;
            pushLeave = true;
            return;
        case Connection::joining:
            cancelledJoin = std::exchange(state.joining, nullptr);
            state.leavingRef.reset();
            state.leaving = LeaveFuture::make();
            state.connection = Connection::leaving;
            pushLeave = true;
            return;
        case Connection::leaving: running = state.leaving; return;
        case Connection::errored:
        case Connection::left:
        case Connection::unjoined: state.connection = Connection::left; return;
        }
    });
    if (cancelledJoin) cancelledJoin->fail(cancellation());
    if (pushLeave) {
        auto pushing = leavePush(leaveDeadline);
        co_await std::move(pushing);
    }
    if (running) {
        auto waiting = running->result();
        co_await std::move(waiting);
    }
    std::shared_ptr<LeaveFuture> taken;
    state_.access([&](State& state) {
        if (state.connection == Connection::leaving) taken = std::exchange(state.leaving, nullptr);
        state.connection = Connection::left;
    });
    tasks_->cancel("socketConnection");
    phoenixLogger().debug("leave", {logPublic("channel", topic_)});
    if (taken) taken->resolve();
}

Task<void> PhoenixChannel::leavePush(Clock::Instant leaveDeadline) {
    auto push = Push::make(topic_, Event::leave(), JSON::dictionary(), leaveDeadline);
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto requesting = detail::resultOf(socket_->pushes()->request(push));
    co_await std::move(requesting);
    auto removing = socket_->removeChannel(topic_);
    co_await std::move(removing);
}

Task<void> PhoenixChannel::send(Event event, JSON payload, std::optional<double> timeout) {
    const bool ready = state_.access([](const State& state) { return state.isReadyToJoin; });
    if (!ready) throw PhoenixError::channelNotJoined(topic_);
    auto push = Push::make(topic_, std::move(event), std::move(payload), deadline(timeout));
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto sending = socket_->pushes()->send(push);
    co_await std::move(sending);
}

Task<JSON> PhoenixChannel::request(Event event, JSON payload, std::optional<double> timeout) {
    const bool ready = state_.access([](const State& state) { return state.isReadyToJoin; });
    if (!ready) throw PhoenixError::channelNotJoined(topic_);
    const std::string eventName(event.stringValue());
    auto push = Push::make(topic_, std::move(event), std::move(payload), deadline(timeout));
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto requesting = socket_->pushes()->request(push);
    const auto message = co_await std::move(requesting);
    const auto reply = message.reply();
    if (!reply.isOk) throw PhoenixError::channelErrorWithResponse(topic_, eventName, reply.response);
    co_return reply.response;
}

bool PhoenixChannel::prepareToSend(const std::shared_ptr<Push>& push) {
    if (push->isJoin()) {
        const auto ref = socket_->nextRef();
        push->setRef(ref, std::nullopt);
        state_.access([&](State& state) { state.currentJoinRef = ref; });
        return true;
    }
    const auto joinRef = state_.access([](const State& state) { return joinRefOf(state); });
    if (!joinRef) return false;
    push->setRef(socket_->nextRef(), joinRef);
    return true;
}

Task<bool> PhoenixChannel::receive(Message message) {
    enum class Operation { none, publish, close, error };
    Operation operation = Operation::none;
    std::optional<Ref> outdatedRef;
    bool outdated = false;
    std::shared_ptr<JoinFuture> join;
    std::shared_ptr<LeaveFuture> leaving;
    state_.access([&](State& state) {
        const auto joinRef = joinRefOf(state);
        if (message.joinRef && joinRef != message.joinRef) {
            outdated = true;
            outdatedRef = joinRef;
            return;
        }
        switch (message.event.kind()) {
        case Event::Kind::join:
        case Event::Kind::leave:
        case Event::Kind::heartbeat: return;
        case Event::Kind::close:
            operation = Operation::close;
            if (state.connection == Connection::joining) join = std::exchange(state.joining, nullptr);
            if (state.connection == Connection::leaving) leaving = std::exchange(state.leaving, nullptr);
            state.connection = Connection::left;
            return;
        case Event::Kind::error:
            operation = Operation::error;
            if (state.connection == Connection::joined || state.connection == Connection::joining) {
                if (state.connection == Connection::joining) join = std::exchange(state.joining, nullptr);
                state.connection = Connection::errored;
            } else if (state.connection == Connection::leaving) {
                leaving = std::exchange(state.leaving, nullptr);
                state.connection = Connection::left;
            }
            return;
        default: operation = Operation::publish; return;
        }
    });
    if (outdated) {
        phoenixLogger().debug("outdated message", {logPublic("channel", message.topic),
                                                   logPublic("joinRef", outdatedRef ? outdatedRef->rawValue : 0),
                                                   logPublic("message", message.joinRef->rawValue)});
        co_return false;
    }
    switch (operation) {
    case Operation::none: co_return false;
    case Operation::publish: messageSubject_->send(message); co_return false;
    case Operation::close: {
        phoenixLogger().debug("close", {logPublic("channel", message.topic)});
        messageSubject_->send(message);
        if (join) join->fail(std::make_exception_ptr(PhoenixError::leavingChannel()));
        if (leaving) leaving->resolve();
        auto removing = socket_->removeChannel(topic_);
        co_await std::move(removing);
        co_return false;
    }
    case Operation::error:
        phoenixLogger().error("error", {logPublic("channel", message.topic),
                                        logPublic("joinRef", message.joinRef ? message.joinRef->rawValue : 0)});
        messageSubject_->send(message);
        if (join) join->fail(std::make_exception_ptr(PhoenixError::channelError()));
        if (leaving) leaving->resolve();
        co_return true;
    }
    co_return false;
}

void PhoenixChannel::tearDown() {
    tasks_->cancel("rejoin");
    tasks_->cancel("socketConnection");
    std::shared_ptr<JoinFuture> join;
    std::shared_ptr<LeaveFuture> leaving;
    state_.access([&](State& state) {
        if (state.connection == Connection::joining) join = std::exchange(state.joining, nullptr);
        if (state.connection == Connection::leaving) leaving = std::exchange(state.leaving, nullptr);
        state.connection = Connection::left;
        state.currentJoinRef.reset();
    });
    if (join) join->fail(cancellation());
    if (leaving) leaving->resolve();
    // A removed channel receives nothing more: its message streams end, so that a listener obtains the
    // topic's channel again instead of waiting on this one for good.
    messageSubject_->send(Completion<Never>::finished());
    phoenixLogger().debug("leave", {logPublic("channel", topic_)});
}

void PhoenixChannel::watchSocketConnection() {
    std::weak_ptr<PhoenixChannel> weak = weak_from_this();
    auto states = socket_->connectionState() | AsyncExtensions::allAsyncValues();
    tasks_->storedTask("socketConnection", std::nullopt, [weak, states]() -> Task<void> {
        auto iterator = states.makeAsyncIterator();
        for (;;) {
            auto state = co_await iterator.next();
            if (!state || TaskBase::isCancelled()) co_return;
            auto self = weak.lock();
            if (!self) co_return;
            self->socketStateChanged(state->isOpen(), state->kind == PhoenixSocket::ConnectionState::Kind::closed);
        }
    });
}

void PhoenixChannel::socketStateChanged(bool isOpen, bool isClosed) {
    if (isOpen) return startRejoin(std::nullopt);
    if (!isClosed) return;
    std::shared_ptr<JoinFuture> join;
    std::shared_ptr<LeaveFuture> leaving;
    state_.access([&](State& state) {
        switch (state.connection) {
        case Connection::joined: state.connection = Connection::errored; return;
        case Connection::joining:
            state.connection = Connection::errored;
            state.currentJoinRef.reset();
            join = std::exchange(state.joining, nullptr);
            return;
        case Connection::leaving:
            state.connection = Connection::left;
            state.currentJoinRef.reset();
            leaving = std::exchange(state.leaving, nullptr);
            return;
        default: return;
        }
    });
    if (join) join->fail(std::make_exception_ptr(TimeoutError()));
    if (leaving) leaving->resolve();
}

}  // namespace quoril::Phoenix
