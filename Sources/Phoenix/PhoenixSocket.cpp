#include "Phoenix/PhoenixSocket.hpp"

#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Phoenix/Conversions.hpp"
#include "Phoenix/PhoenixChannel.hpp"
#include "Phoenix/PhoenixLog.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Async/TaskCancellationHandler.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Reactive/Map.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <set>

namespace quoril::Phoenix {
namespace {

using WebSocket::WebSocketCloseCode;
using WebSocket::WebSocketError;
using Kind = PhoenixSocket::ConnectionState::Kind;

constexpr std::array<double, 9> backoffTable = {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.5, 1, 2};
const std::vector<double> channelRejoinDelays = {0, 1, 2, 5, 10};
constexpr double pushLifetime = 5;
// Pushes handed to the websocket and not yet reported written, at most: the others wait in the buffer,
// where the loss of the connection leaves them for the next one.
constexpr std::size_t maxUnwrittenPushes = 64;

WebSocketCloseCode closeCodeFor(const std::exception_ptr& error) {
    if (!error) return WebSocketCloseCode::normalClosure;
    try {
        std::rethrow_exception(error);
    } catch (const WebSocketError& webSocketError) {
        switch (webSocketError.webSocketCase()) {
        case WebSocketError::Case::closeCodeAndReason: return webSocketError.closeCode();
        case WebSocketError::Case::invalidURL: return WebSocketCloseCode::unknown;
        case WebSocketError::Case::sendMessageWhileConnecting: return WebSocketCloseCode::normalClosure;
        }
    } catch (...) {
    }
    return WebSocketCloseCode::normalClosure;
}

bool isLive(const PhoenixSocket::ConnectionState& state) {
    return state.kind == Kind::connecting || state.kind == Kind::open || state.kind == Kind::closing;
}

PhoenixSocket::ConnectionState closedState(int attempts) {
    return PhoenixSocket::ConnectionState{Kind::closed, attempts, std::nullopt};
}

PhoenixSocket::ConnectionState withWebSocket(Kind kind, WebSocket::WebSocket webSocket) {
    return PhoenixSocket::ConnectionState{kind, 0, std::move(webSocket)};
}

}  // namespace

// The pushes one sending loop has handed to its websocket, in order, until the websocket reports each one
// written or failed. Reports come from the I/O thread; the loop waits here when too many are unwritten.
class PendingWrites {
public:
    explicit PendingWrites(std::stop_token loop) : loop_(std::move(loop)) {}

    void add(const std::vector<std::shared_ptr<Push>>& pushes) {
        std::lock_guard lock(mutex_);
        pushes_.insert(pushes_.end(), pushes.begin(), pushes.end());
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return pushes_.size();
    }
    bool failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }

    struct Report {
        std::shared_ptr<Push> push;  // null once the loop is cancelled: its connection's close fails its pushes
        bool firstFailure = false;
    };
    // The outcome of the oldest unreported write.
    Report finishOldest(const std::exception_ptr& error) {
        Report report;
        std::optional<CheckedContinuation<void>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (pushes_.empty()) return report;
            report.push = std::move(pushes_.front());
            pushes_.pop_front();
            if (error && !failed_) report.firstFailure = failed_ = true;
            if (waiter_ && pushes_.size() <= wakeAt_) waiter = std::exchange(waiter_, std::nullopt);
        }
        if (waiter) waiter->resume();
        if (loop_.stop_requested()) report.push = nullptr;
        return report;
    }

    // Returns once at most `count` writes are unreported, or the loop is cancelled.
    Task<void> drain(std::size_t count) {
        Wait wait{this, count};
        OnCancel onCancel{this};
        auto waiting = [](Wait wait) -> Task<void> { co_await withCheckedContinuation<void>(wait); };
        auto draining = withTaskCancellationHandler(waiting(wait), onCancel);
        co_await std::move(draining);
    }

private:
    struct Wait {
        PendingWrites* writes;
        std::size_t count;
        void operator()(CheckedContinuation<void> continuation) const {
            {
                std::lock_guard lock(writes->mutex_);
                if (writes->pushes_.size() > count && !writes->loop_.stop_requested()) {
                    writes->waiter_ = std::move(continuation);
                    writes->wakeAt_ = count;
                    return;
                }
            }
            continuation.resume();
        }
    };
    struct OnCancel {
        PendingWrites* writes;
        void operator()() const {
            std::optional<CheckedContinuation<void>> waiter;
            {
                std::lock_guard lock(writes->mutex_);
                waiter = std::exchange(writes->waiter_, std::nullopt);
            }
            if (waiter) waiter->resume();
        }
    };

    const std::stop_token loop_;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<Push>> pushes_;
    bool failed_ = false;
    std::optional<CheckedContinuation<void>> waiter_;
    std::size_t wakeAt_ = 0;
};

std::string PhoenixSocket::ConnectionState::description() const {
    switch (kind) {
    case Kind::closed: return "closed";
    case Kind::connecting: return "connecting";
    case Kind::open: return "open";
    case Kind::closing: return "closing";
    case Kind::waitingToReconnect: return "waitingToReconnect";
    case Kind::preparingToReconnect: return "preparingToReconnect";
    }
    return "closed";
}

std::shared_ptr<PhoenixSocket> PhoenixSocket::make(Configuration configuration) {
    return std::shared_ptr<PhoenixSocket>(new PhoenixSocket(std::move(configuration)));
}

PhoenixSocket::PhoenixSocket(Configuration configuration)
    : Actor("app.velmora.phoenix.socket"),
      configuration_(std::move(configuration)),
      messageSubject_(PassthroughSubject<Message, Never>::make()),
      connectionState_(CurrentValueSubject<ConnectionState, Never>::make(closedState(0))),
      pushes_(PushBuffer::make(configuration_.clock)),
      tasks_(AsyncExtensions::TaskStore::make()) {}

PhoenixSocket::~PhoenixSocket() {
    shouldReconnect_ = false;
    tasks_->cancelAll();
    pushes_->cancelAll();
    channels_.clear();
}

double PhoenixSocket::backoff(int failedAttempts) noexcept {
    if (failedAttempts <= 0) return 0;
    if (static_cast<std::size_t>(failedAttempts) > backoffTable.size()) return 5;
    return backoffTable[static_cast<std::size_t>(failedAttempts - 1)];
}

std::string PhoenixSocket::connectionURL(const std::string& url) {
    auto parsed = boost::urls::parse_uri_reference(url);
    if (!parsed) throw Error("Phoenix.PhoenixSocket", 1, "invalidURL");  // the text stays out: it may hold secrets
    boost::urls::url result(*parsed);
    auto segments = result.segments();
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
    if (segments.empty() || segments.back() != "websocket") segments.push_back("websocket");
    return appendingQueryItems(result.buffer(), {{"vsn", "2.0.0"}});
}

AnyPublisher<PhoenixSocket::ConnectionState, Never> PhoenixSocket::connectionState() const {
    return AnyPublisher<ConnectionState, Never>(connectionState_);
}

AnyPublisher<bool, Never> PhoenixSocket::isConnected() const {
    return connectionState() | map([](const ConnectionState& state) { return state.isOpen(); });
}

AsyncStream<Message> PhoenixSocket::messages() const {
    return AnyPublisher<Message, Never>(messageSubject_) | AsyncExtensions::allAsyncValues();
}

Ref PhoenixSocket::nextRef() {
    return ref_.access([](Ref& ref) {
        ref = ref.successor();
        return ref;
    });
}

void PhoenixSocket::setState(ConnectionState state) {
    state_ = state;
    connectionState_->send(std::move(state));
}

std::optional<WebSocket::WebSocket> PhoenixSocket::liveWebSocket() const {
    if (!isLive(state_)) return std::nullopt;
    return state_.webSocket;
}

Task<void> PhoenixSocket::connect() {
    co_await hopTo(executor());
    switch (state_.kind) {
    case Kind::connecting:
    case Kind::open: co_return;
    case Kind::closing:
        if (shouldReconnect_) co_return;
        setState(closedState(0));
        break;
    case Kind::waitingToReconnect:
    case Kind::preparingToReconnect:
        tasks_->cancel("reconnect");
        setState(closedState(0));
        break;
    case Kind::closed: break;
    }
    shouldReconnect_ = true;
    auto attempting = attempt();
    co_await std::move(attempting);
}

Task<void> PhoenixSocket::attempt() {
    for (;;) {
        if (state_.kind != Kind::closed || !shouldReconnect_ || TaskBase::isCancelled()) co_return;
        const int failed = state_.connectionAttempts;
        setState(ConnectionState{Kind::waitingToReconnect, 0, std::nullopt});
        if (failed > 0) {
            auto sleeping = detail::resultOf(TaskBase::sleep(duration(nanoseconds(backoff(failed))), clock()));
            auto slept = co_await std::move(sleeping);
            if (!slept.isSuccess()) {
                if (TaskBase::isCancelled()) co_return;
                setState(closedState(failed + 1));
                continue;
            }
        }
        if (state_.kind != Kind::waitingToReconnect || !shouldReconnect_) co_return;
        setState(ConnectionState{Kind::preparingToReconnect, 0, std::nullopt});
        phoenixLogger().debug("connect");
        auto making = detail::resultOf(makeWebSocket());
        auto made = co_await std::move(making);
        if (!made.isSuccess()) {
            if (TaskBase::isCancelled()) co_return;
            setState(closedState(failed + 1));
            continue;
        }
        if (TaskBase::isCancelled()) co_return;
        const auto webSocket = made.get();
        // Read from before the open on, so that no frame of the connection's first moments is lost.
        auto messages = webSocket.messages();
        setState(withWebSocket(Kind::connecting, webSocket));
        auto opening = detail::resultOf(webSocket.open());
        auto opened = co_await std::move(opening);
        if (!opened.isSuccess()) {
            if (TaskBase::isCancelled()) co_return;
            setState(closedState(failed + 1));
            continue;
        }
        if (TaskBase::isCancelled()) co_return;
        const bool sameWebSocket = state_.webSocket && state_.webSocket->id == webSocket.id;
        if (state_.kind == Kind::connecting && sameWebSocket) {
            // Still counted as failed until the connection has proved itself with an answered heartbeat.
            failedBeforeOpen_ = failed;
            setState(withWebSocket(Kind::open, webSocket));
            didOpen(webSocket, std::move(messages));
            co_return;
        }
        if (state_.kind == Kind::closing && sameWebSocket && shouldReconnect_) {
            setState(closedState(failed + 1));
            continue;
        }
        co_return;
    }
}

Task<WebSocket::WebSocket> PhoenixSocket::makeWebSocket() {
    const auto id = currentWebSocketID_.access([](std::int64_t& current) { return ++current; });
    const auto url = connectionURL(configuration_.url());
    const WebSocket::WebSocketOptions options{1'048'576, 60, 604'800};
    std::weak_ptr<PhoenixSocket> weak = weak_from_this();
    auto onClose = [weak, id](WebSocket::WebSocketClose close) {
        startDetachedTask(
            [](std::weak_ptr<PhoenixSocket> weak, std::int64_t id, WebSocket::WebSocketClose close) -> Task<void> {
                auto self = weak.lock();
                if (!self || TaskBase::isCancelled()) co_return;
                auto error = std::make_exception_ptr(WebSocketError::closeCodeAndReason(close.code, close.reason));
                auto closing = self->failureClose(id, error);
                co_await std::move(closing);
            },
            weak, id, std::move(close));
    };
    auto making = configuration_.makeWebSocket(id, url, options, [] {}, std::move(onClose));
    auto webSocket = co_await std::move(making);
    webSocket.id = id;
    co_return webSocket;
}

void PhoenixSocket::didOpen(const WebSocket::WebSocket& webSocket, AsyncStream<WebSocket::WebSocketMessage> messages) {
    pushes_->activate();
    std::weak_ptr<PhoenixSocket> weak = weak_from_this();
    tasks_->cancel("listen");
    tasks_->storedTask("listen", std::nullopt,
                       [weak, webSocket, messages] { return listen(weak, webSocket, messages); });
    tasks_->cancel("flush");
    pushes_->cancelNext();
    tasks_->storedTask("flush", std::nullopt, [weak, pushes = pushes_] { return flush(weak, pushes); });
    tasks_->cancel("heartbeat");
    tasks_->storedTask("heartbeat", std::nullopt, [weak, clock = clock(), interval = configuration_.heartbeatInterval] {
        return heartbeat(weak, clock, interval);
    });
}

Task<void> PhoenixSocket::flush(std::weak_ptr<PhoenixSocket> weak, std::shared_ptr<PushBuffer> pushes) {
    {
        auto self = weak.lock();
        if (!self) co_return;
        auto actor = self->executor();
        self.reset();
        co_await hopTo(std::move(actor));
    }
    auto writes = std::make_shared<PendingWrites>(detail::currentTask()->stopSource.get_token());
    for (;;) {
        if (writes->count() >= maxUnwrittenPushes) {
            auto draining = writes->drain(maxUnwrittenPushes - 1);
            co_await std::move(draining);
        }
        if (TaskBase::isCancelled() || writes->failed()) co_return;
        // Reports only lower the count meanwhile, so there is room for this many at least.
        const auto room = maxUnwrittenPushes - std::min(writes->count(), maxUnwrittenPushes - 1);
        // What the buffer holds is taken at once; only an empty (or idle) buffer is waited for.
        auto batch = pushes->takeReady(room);
        if (batch.empty()) {
            auto taking = detail::resultOf(pushes->next());
            auto taken = co_await std::move(taking);
            if (!taken.isSuccess()) co_return;
            batch.push_back(taken.get());
            auto more = pushes->takeReady(room - 1);
            batch.insert(batch.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        auto self = weak.lock();
        if (!self) co_return;
        auto writing = self->write(std::move(batch), writes);
        const bool goOn = co_await std::move(writing);
        if (!goOn) co_return;
    }
}

// Stamps and encodes the pushes taken, in order, and hands them to the websocket in one go; each is
// reported written (or fails the connection) as the websocket's report of it comes. A push of a channel
// that cannot send yet goes back into the buffer with every later push of its topic.
Task<bool> PhoenixSocket::write(std::vector<std::shared_ptr<Push>> batch, std::shared_ptr<PendingWrites> writes) {
    co_await hopTo(executor());
    const auto webSocket = liveWebSocket();
    if (!webSocket || TaskBase::isCancelled()) co_return false;
    std::vector<std::shared_ptr<Push>> ready;
    std::vector<WebSocket::WebSocketMessage> messages;
    std::vector<std::shared_ptr<Push>> waiting;
    std::set<std::string> unready;
    std::exception_ptr failure;
    for (auto& push : batch) {
        if (failure) {
            waiting.push_back(std::move(push));  // as if never taken: the loop ends at the push that failed
            continue;
        }
        if (!push->ref()) {
            if (unready.contains(push->topic())) {
                waiting.push_back(std::move(push));
                continue;
            }
            const auto channel = channels_.find(push->topic());
            if (channel != channels_.end()) {
                if (!channel->second->prepareToSend(push)) {
                    unready.insert(push->topic());
                    waiting.push_back(std::move(push));
                    continue;
                }
            } else {
                push->setRef(nextRef(), std::nullopt);
            }
        }
        try {
            messages.push_back(configuration_.pushEncoder(*push));
            ready.push_back(std::move(push));
        } catch (...) {
            failure = std::current_exception();  // the push stays in flight and fails with the error
        }
    }
    // Back in reverse order: each goes ahead of the others of its topic, so the topic keeps its order.
    for (auto push = waiting.rbegin(); push != waiting.rend(); ++push) pushes_->putBack(*push);
    if (!messages.empty()) {
        writes->add(ready);
        std::weak_ptr<PhoenixSocket> weak = weak_from_this();
        webSocket->write(
            std::move(messages), [writes, weak, pushes = pushes_, id = webSocket->id](std::exception_ptr error) {
                const auto report = writes->finishOldest(error);
                if (!report.push) return;
                if (!error) {
                    phoenixLogger().debug("send", {logPrivate("push", report.push->description())});
                    pushes->didSend(report.push);
                    return;
                }
                if (!report.firstFailure) return;
                startDetachedTask(
                    [](std::weak_ptr<PhoenixSocket> weak, std::int64_t id, std::exception_ptr error) -> Task<void> {
                        auto self = weak.lock();
                        if (!self) co_return;
                        auto closing = self->failureClose(id, error);
                        co_await std::move(closing);
                    },
                    weak, id, error);
            });
    }
    if (failure) {
        // The pushes before it go out first, as they would one at a time; a write failing meanwhile wins.
        auto draining = writes->drain(0);
        co_await std::move(draining);
        if (TaskBase::isCancelled() || writes->failed()) co_return false;
        auto closing = failureClose(webSocket->id, failure);
        co_await std::move(closing);
        co_return false;
    }
    if (!waiting.empty()) co_await TaskBase::yield();
    co_return !TaskBase::isCancelled();
}

Task<void> PhoenixSocket::listen(std::weak_ptr<PhoenixSocket> weak, WebSocket::WebSocket webSocket,
                                 AsyncStream<WebSocket::WebSocketMessage> messages) {
    {
        auto self = weak.lock();
        if (!self) co_return;
        auto actor = self->executor();
        self.reset();
        co_await hopTo(std::move(actor));  // every message is handled there: no hop per message
    }
    auto iterator = messages.makeAsyncIterator();
    for (;;) {
        auto message = co_await iterator.next();
        if (!message) break;
        auto self = weak.lock();
        if (!self) co_return;
        auto handling = self->handle(std::move(*message), webSocket.id);
        const bool goOn = co_await std::move(handling);
        if (!goOn) co_return;
    }
    if (TaskBase::isCancelled()) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    auto error = std::make_exception_ptr(WebSocketError::closeCodeAndReason(WebSocketCloseCode::normalClosure, std::nullopt));
    auto closing = self->failureClose(webSocket.id, error);
    co_await std::move(closing);
}

Task<bool> PhoenixSocket::handle(WebSocket::WebSocketMessage received, std::int64_t id) {
    co_await hopTo(executor());
    std::optional<Message> decoded;
    std::exception_ptr failure;
    try {
        decoded = configuration_.messageDecoder(received);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        phoenixLogger().error("message.error", {logPublic("error", errorText(failure))});
        if (!TaskBase::isCancelled()) {
            auto closing = failureClose(id, failure);
            co_await std::move(closing);
        }
        co_return !TaskBase::isCancelled();
    }
    const auto& message = *decoded;
    pushes_->didReceive(message);
    const auto found = channels_.find(message.topic);
    if (found != channels_.end()) {
        auto channel = found->second;
        auto receiving = channel->receive(message);
        const bool rejoin = co_await std::move(receiving);
        if (rejoin) channel->startRejoin(std::nullopt);
    }
    messageSubject_->send(message);
    co_return !TaskBase::isCancelled();
}

Task<void> PhoenixSocket::heartbeat(std::weak_ptr<PhoenixSocket> weak, std::shared_ptr<Clock> clock,
                                    std::uint64_t interval) {
    auto sleeping = detail::resultOf(TaskBase::sleep(duration(interval), std::move(clock)));
    auto slept = co_await std::move(sleeping);
    if (!slept.isSuccess()) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    auto round = self->heartbeatRound();
    co_await std::move(round);
}

Task<void> PhoenixSocket::heartbeatRound() {
    co_await hopTo(executor());
    if (!state_.isOpen() || TaskBase::isCancelled()) {
        tasks_->cancel("heartbeat");
        co_return;
    }
    const auto id = state_.webSocket->id;
    std::weak_ptr<PhoenixSocket> weak = weak_from_this();
    auto racing = detail::resultOf(race(heartbeatRequest(weak), heartbeatTimer(weak)));
    auto raced = co_await std::move(racing);
    const bool answered = raced.isSuccess() && raced.get();
    const auto webSocket = liveWebSocket();
    if (!webSocket || webSocket->id != id || TaskBase::isCancelled()) co_return;
    if (!answered) {
        auto closing = failureClose(id, std::make_exception_ptr(TimeoutError()));
        co_await std::move(closing);
        co_return;
    }
    failedBeforeOpen_ = std::nullopt;
    tasks_->storedTask("heartbeat", std::nullopt, [weak, clock = clock(), interval = configuration_.heartbeatInterval] {
        return heartbeat(weak, clock, interval);
    });
}

Task<bool> PhoenixSocket::heartbeatRequest(std::weak_ptr<PhoenixSocket> weak) {
    if (TaskBase::isCancelled()) throw TimeoutError();
    std::shared_ptr<PushBuffer> pushes;
    std::shared_ptr<Push> push;
    {
        auto self = weak.lock();
        if (!self) throw TimeoutError();
        push = Push::make("phoenix", Event::heartbeat(), JSON::dictionary(),
                          self->clock()->now() + duration(nanoseconds(pushLifetime)));
        pushes = self->pushes_;
    }
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto requesting = pushes->request(push);
    auto reply = co_await std::move(requesting);
    if (TaskBase::isCancelled()) throw TimeoutError();
    const auto* status = reply.payload.stringValue("status");
    co_return status && *status == "ok";
}

Task<bool> PhoenixSocket::heartbeatTimer(std::weak_ptr<PhoenixSocket> weak) {
    std::shared_ptr<Clock> clock;
    std::uint64_t timeout = 0;
    {
        auto self = weak.lock();
        if (!self) co_return false;
        clock = self->clock();
        timeout = self->timeout();
    }
    auto sleeping = TaskBase::sleep(duration(timeout), std::move(clock));
    co_await std::move(sleeping);
    co_return false;
}

Task<void> PhoenixSocket::failureClose(std::int64_t id, std::exception_ptr error) {
    co_await hopTo(executor());
    const auto webSocket = liveWebSocket();
    if (!webSocket || webSocket->id != id || state_.kind == Kind::closing) co_return;
    const bool wasOpen = state_.kind == Kind::open;
    phoenixLogger().error("close", {logPublic("error", errorText(error))});
    setState(withWebSocket(Kind::closing, *webSocket));
    pushes_->pause(error);
    if (wasOpen) {
        tasks_->cancelAll();
    } else {
        tasks_->cancelAll([](const std::string& key) { return key != "reconnect"; });
    }
    auto closing = detail::resultOf(webSocket->close(closeCodeFor(error), seconds(configuration_.timeout)));
    co_await std::move(closing);
    if (!wasOpen) co_return;
    // A connection that dropped before its first heartbeat was answered counts as one more failed attempt,
    // so that a server that accepts and drops meets the back-off table instead of a reconnection loop.
    const int failed = failedBeforeOpen_ ? *failedBeforeOpen_ + 1 : 0;
    failedBeforeOpen_ = std::nullopt;
    setState(closedState(failed));
    std::weak_ptr<PhoenixSocket> weak = weak_from_this();
    tasks_->storedTask("reconnect", std::nullopt, [weak] { return reconnect(weak); });
}

Task<void> PhoenixSocket::reconnect(std::weak_ptr<PhoenixSocket> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    co_await hopTo(self->executor());
    auto attempting = self->attempt();
    co_await std::move(attempting);
}

Task<void> PhoenixSocket::disconnect(std::optional<double> timeout) {
    co_await hopTo(executor());
    const auto limit = timeout ? nanoseconds(*timeout) : configuration_.timeout;
    if (const auto webSocket = liveWebSocket()) {
        auto closing = closeOnRequest(webSocket->id, limit);
        co_await std::move(closing);
        co_return;
    }
    if (state_.kind == Kind::waitingToReconnect || state_.kind == Kind::preparingToReconnect) {
        shouldReconnect_ = false;
        pushes_->pause();
        removeAllChannels();
        tasks_->cancelAll();
        setState(closedState(0));
    }
}

Task<void> PhoenixSocket::closeOnRequest(std::int64_t id, std::uint64_t timeout) {
    const auto webSocket = liveWebSocket();
    if (!webSocket || webSocket->id != id) co_return;
    shouldReconnect_ = false;
    pushes_->pause();
    removeAllChannels();
    tasks_->cancelAll();
    phoenixLogger().debug("disconnect", {logPublic("oldstate", state_.description())});
    setState(withWebSocket(Kind::closing, *webSocket));
    auto closing = detail::resultOf(webSocket->close(WebSocketCloseCode::normalClosure, seconds(timeout)));
    co_await std::move(closing);
    if (state_.kind == Kind::closing && state_.webSocket && state_.webSocket->id == id && !shouldReconnect_)
        setState(closedState(0));
}

Task<std::shared_ptr<PhoenixChannel>> PhoenixSocket::channel(std::string topic, JSON payload) {
    co_await hopTo(executor());
    const auto found = channels_.find(topic);
    if (found != channels_.end()) co_return found->second;
    auto created = PhoenixChannel::make(topic, std::move(payload), shared_from_this(), channelRejoinDelays);
    created->watchSocketConnection();
    channels_.emplace(std::move(topic), created);
    co_return created;
}

Task<void> PhoenixSocket::remove(std::string topic) {
    auto removing = removeChannel(std::move(topic));
    co_await std::move(removing);
}

Task<void> PhoenixSocket::removeChannel(std::string topic) {
    co_await hopTo(executor());
    const auto found = channels_.find(topic);
    if (found == channels_.end()) co_return;
    auto channel = found->second;
    channels_.erase(found);
    channel->tearDown();
}

Task<void> PhoenixSocket::removeAll() {
    co_await hopTo(executor());
    removeAllChannels();
}

void PhoenixSocket::removeAllChannels() {
    auto removed = std::move(channels_);
    channels_.clear();
    for (const auto& [topic, channel] : removed) channel->tearDown();
}

Task<void> PhoenixSocket::send(std::string topic, Event event, JSON payload) {
    auto push = Push::make(std::move(topic), std::move(event), std::move(payload),
                           clock()->now() + duration(nanoseconds(pushLifetime)));
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto sending = pushes_->send(push);
    co_await std::move(sending);
}

Task<Message> PhoenixSocket::request(std::string topic, Event event, JSON payload) {
    auto push = Push::make(std::move(topic), std::move(event), std::move(payload),
                           clock()->now() + duration(nanoseconds(pushLifetime)));
    phoenixLogger().debug("push", {logPrivate("push", push->description())});
    auto requesting = pushes_->request(push);
    auto reply = co_await std::move(requesting);
    co_return reply;
}

}  // namespace quoril::Phoenix
