#include "WebSocket/WebSocket.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Platform/Async/Actor.hpp"
#include "Platform/Async/Continuation.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "WebSocket/Transport.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quoril::WebSocket {
namespace {

const Logger& logger() {
    static const Logger instance("app.velmora.websocket-apple", "websocket");
    return instance;
}

Data bytesOf(std::string_view text) {
    return Data(text.begin(), text.end());
}

class SystemWebSocket;

// Every live connection of the process by its options: what invalidateAll ends.
class Sessions {
public:
    static Sessions& shared() {
        static Sessions* sessions = new Sessions();
        return *sessions;
    }
    void add(const WebSocketOptions& options, std::weak_ptr<SystemWebSocket> connection) {
        std::lock_guard lock(mutex_);
        auto& connections = connections_[options];
        std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
        connections.push_back(std::move(connection));
    }
    std::vector<std::weak_ptr<SystemWebSocket>> takeAll() {
        std::lock_guard lock(mutex_);
        std::vector<std::weak_ptr<SystemWebSocket>> all;
        for (auto& [options, connections] : connections_) all.insert(all.end(), connections.begin(), connections.end());
        connections_.clear();
        return all;
    }

private:
    std::mutex mutex_;
    std::unordered_map<WebSocketOptions, std::vector<std::weak_ptr<SystemWebSocket>>> connections_;
};

// One connection. Its state changes only on its own serial queue (an actor); the wire work runs on the
// I/O thread, whose events are posted to that queue in order.
class SystemWebSocket final : public Actor, public std::enable_shared_from_this<SystemWebSocket> {
public:
    enum class Phase { unopened, connecting, open, closed };

    SystemWebSocket(WebSocketOptions options, WebSocket::OnOpen onOpen, WebSocket::OnClose onClose,
                    std::shared_ptr<Clock> clock)
        : Actor("app.velmora.websocket.subjectqueue"),
          options_(options),
          onOpen_(std::move(onOpen)),
          onClose_(std::move(onClose)),
          clock_(std::move(clock)),
          didOpen_(AsyncExtensions::AsyncThrowingFuture<void>::make(options.timeoutIntervalForRequest, clock_)),
          subject_(PassthroughSubject<WebSocketMessage, Never>::make()) {}

    ~SystemWebSocket() {
        didOpen_->fail(std::make_exception_ptr(CancellationError()));
        if (didClose_) didClose_->fail(std::make_exception_ptr(CancellationError()));
        if (transport_ && (phase_ == Phase::connecting || phase_ == Phase::open)) transport_->close(std::nullopt, std::nullopt);
        subject_->send(Completion<Never>::finished());
    }

    void connect(const URLRequest& request) {
        std::weak_ptr<SystemWebSocket> weak = weak_from_this();
        Transport::Handlers handlers{
            [weak] { onQueue(weak, [](SystemWebSocket& self) { self.handleOpen(); }); },
            // Straight into the subject from the I/O thread, in order: a hop through the queue per message
            // would cost more than the message. Nothing arrives before the open or after the close.
            [weak](WebSocketMessage message) {
                if (auto self = weak.lock()) self->deliver(message);
            },
            [weak](WebSocketClose close) {
                onQueue(weak, [close = std::move(close)](SystemWebSocket& self) { self.closeNow(close.code, close.reason); });
            },
        };
        transport_ = Transport::make(request, options_.maximumMessageSize, handshakeTimeout(request), std::move(handlers));
        phase_ = Phase::connecting;
        Sessions::shared().add(options_, weak);
        transport_->start();
    }

    Task<void> open() {
        co_await hopTo(executor());
        if (phase_ == Phase::open) co_return;
        if (phase_ == Phase::closed) throw WebSocketError::closeCodeAndReason(WebSocketCloseCode::alreadyClosed, std::nullopt);
        auto outcome = co_await didOpen_->result();
        if (outcome.isSuccess()) co_return;
        const auto error = outcome.error();
        if (isCancellation(error)) throw CancellationError();
        if (isTimeout(error)) {
            closeNow(WebSocketCloseCode::timeout, bytesOf("timeout"));
            throw TimeoutError();
        }
        try {
            std::rethrow_exception(error);
        } catch (const WebSocketError& webSocketError) {
            if (webSocketError.webSocketCase() == WebSocketError::Case::closeCodeAndReason) {
                closeNow(webSocketError.closeCode(), webSocketError.reason());
            } else {
                closeNow(WebSocketCloseCode::unknown, std::nullopt);
            }
            throw;
        }
    }

    Task<void> send(WebSocketMessage message) {
        co_await hopTo(executor());
        switch (phase_) {
        case Phase::open: break;
        case Phase::closed:
            logger().debug("send message while closed", {logPrivate("message", message.description())});
            co_return;
        case Phase::unopened:
        case Phase::connecting:
            logger().error("send message while connecting", {logPrivate("message", message.description())});
            throw WebSocketError::sendMessageWhileConnecting();
        }
        ++messageIndex_;
        logger().debug("send", {logPublic("index", messageIndex_), logPrivate("message", message.description())});
        Write write{transport_, std::move(message)};
        co_await withCheckedThrowingContinuation<void>(write);
    }

    // send for each message, on the queue, without waiting for the wire.
    void writeNow(std::vector<WebSocketMessage> messages, const Transport::WriteCompletion& written) {
        switch (phase_) {
            case Phase::open: break;
            case Phase::closed:
                for (const auto& message : messages) {
                    logger().debug("send message while closed", {logPrivate("message", message.description())});
                    written(nullptr);
                }
                return;
            case Phase::unopened:
            case Phase::connecting:
                for (const auto& message : messages) {
                    logger().error("send message while connecting", {logPrivate("message", message.description())});
                    written(std::make_exception_ptr(WebSocketError::sendMessageWhileConnecting()));
                }
                return;
        }
        for (const auto& message : messages) {
            ++messageIndex_;
            logger().debug("send", {logPublic("index", messageIndex_), logPrivate("message", message.description())});
        }
        transport_->write(std::move(messages), written);
    }

    void write(std::vector<WebSocketMessage> messages, Transport::WriteCompletion written) {
        executor()->post(
            [self = shared_from_this(), messages = std::move(messages), written = std::move(written)]() mutable {
                self->writeNow(std::move(messages), std::move(written));
            });
    }

    Task<void> close(WebSocketCloseCode code, std::optional<Data> reason, std::optional<double> timeout) {
        co_await hopTo(executor());
        if (phase_ == Phase::closed || phase_ == Phase::unopened) {
            closeNow(code, std::move(reason));
            co_return;
        }
        auto didClose = didClose_;
        if (!didClose) {
            didClose = AsyncExtensions::AsyncThrowingFuture<WebSocketClose>::make(
                timeout.value_or(options_.timeoutIntervalForRequest), clock_);
            didClose_ = didClose;
            closeNow(code, std::move(reason));
        }
        auto closed = co_await didClose->value();
        (void)closed;
    }

    AnyPublisher<WebSocketMessage, Never> publisher() const { return AnyPublisher<WebSocketMessage, Never>(subject_); }

    // The one place where a connection closes; on the queue.
    void closeNow(WebSocketCloseCode code, std::optional<Data> reason) {
        didOpen_->fail(std::make_exception_ptr(WebSocketError::closeCodeAndReason(code, reason)));
        if (phase_ == Phase::closed) return;
        if (phase_ == Phase::unopened) {
            phase_ = Phase::closed;
            return;
        }
        logger().debug("close", {logPublic("code", description(code))});
        transport_->close(frameCloseCode(code), reason);
        phase_ = Phase::closed;
        WebSocketClose close{code, std::move(reason)};
        if (onClose_) onClose_(close);
        if (didClose_) didClose_->resolve(close);
        subject_->send(Completion<Never>::finished());
    }

private:
    struct Write {
        std::shared_ptr<Transport> transport;
        WebSocketMessage message;
        void operator()(CheckedThrowingContinuation<void> continuation) {
            std::vector<WebSocketMessage> messages;
            messages.push_back(std::move(message));
            transport->write(std::move(messages), [continuation](std::exception_ptr error) {
                if (error) return continuation.resumeThrowing(error);
                continuation.resume();
            });
        }
    };

    // The request's own time-out bounds the opening as the options' does: the shorter one wins.
    double handshakeTimeout(const URLRequest& request) const {
        const double session = options_.timeoutIntervalForRequest;
        if (!(request.timeoutInterval > 0)) return session;
        if (!(session > 0)) return request.timeoutInterval;
        return std::min(session, request.timeoutInterval);
    }

    template <typename Step>
    static void onQueue(const std::weak_ptr<SystemWebSocket>& weak, Step step) {
        auto self = weak.lock();
        if (!self) return;
        auto executor = self->executor();
        executor->post([weak, step = std::move(step)]() mutable {
            if (auto connection = weak.lock()) step(*connection);
        });
    }

    void handleOpen() {
        switch (phase_) {
        case Phase::open: return;
        case Phase::closed:
            logger().error("trying to open already-closed connection");
            closeNow(WebSocketCloseCode::alreadyClosed, std::nullopt);
            return;
        case Phase::unopened:
            logger().error("received open before connecting");
            return;
        case Phase::connecting:
            logger().debug("open");
            phase_ = Phase::open;
            if (onOpen_) onOpen_();
            didOpen_->resolve();
            return;
        }
    }

    // On the I/O thread; a message after the close finds the subject finished and goes nowhere.
    void deliver(const WebSocketMessage& message) {
        logger().debug("receive", {logPrivate("message", message.description())});
        subject_->send(message);
    }

    const WebSocketOptions options_;
    const WebSocket::OnOpen onOpen_;
    const WebSocket::OnClose onClose_;
    const std::shared_ptr<Clock> clock_;
    Phase phase_ = Phase::unopened;
    const std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<void>> didOpen_;
    std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<WebSocketClose>> didClose_;
    std::int64_t messageIndex_ = 0;
    const std::shared_ptr<PassthroughSubject<WebSocketMessage, Never>> subject_;
    std::shared_ptr<Transport> transport_;
};

void invalidateAllConnections() {
    for (const auto& weak : Sessions::shared().takeAll()) {
        auto connection = weak.lock();
        if (!connection) continue;
        connection->executor()->post([weak] {
            if (auto alive = weak.lock()) alive->closeNow(WebSocketCloseCode::abnormalClosure, bytesOf("session invalidated"));
        });
    }
}

}  // namespace

AsyncStream<WebSocketMessage> WebSocket::messages() const {
    // A message's weight is its size plus a little, so that a flood of empty ones is bounded too.
    // Named members rather than a structured binding: the lambdas below capture the continuation.
    auto made = AsyncStream<WebSocketMessage>::makeBoundedStream(
        maximumBufferedBytes, [](const WebSocketMessage& message) { return message.size() + 64; });
    auto continuation = made.second;
    auto bridge = std::make_shared<AsyncExtensions::detail::AsyncValuesBridge>();
    continuation.setOnTermination([bridge](AsyncStreamTermination) { bridge->terminate(); });
    auto fellBehind = std::make_shared<std::atomic<bool>>(false);
    auto onValue = [continuation, fellBehind, readerFellBehind = readerFellBehind](WebSocketMessage message) {
        if (continuation.yield(std::move(message)) != AsyncStreamYieldResult::dropped) return;
        if (fellBehind->exchange(true)) return;
        logger().error("reader fell behind", {logPublic("bytes", maximumBufferedBytes)});
        if (readerFellBehind) readerFellBehind();
    };
    auto onCompletion = [continuation, bridge](Completion<Never>) {
        continuation.finish();
        bridge->terminate();
    };
    bridge->keep(messagesPublisher() | sink(std::move(onCompletion), std::move(onValue)));
    return std::move(made.first);
}

WebSocket WebSocket::system(const std::string& url, WebSocketOptions options, OnOpen onOpen, OnClose onClose,
                            std::shared_ptr<Clock> clock) {
    return system(URLRequest{url, {}, 60}, options, std::move(onOpen), std::move(onClose), std::move(clock));
}

WebSocket WebSocket::system(const URLRequest& request, WebSocketOptions options, OnOpen onOpen, OnClose onClose,
                            std::shared_ptr<Clock> clock) {
    auto connection = std::make_shared<SystemWebSocket>(options, onOpen, onClose, std::move(clock));
    // The connection's state is touched on its queue only, from its very first step.
    connection->executor()->post([connection, request] { connection->connect(request); });
    static std::atomic<std::int64_t> identities{0};
    WebSocket record;
    record.id = ++identities;
    record.onOpen = std::move(onOpen);
    record.onClose = std::move(onClose);
    record.open = [connection] { return connection->open(); };
    record.close = [connection](WebSocketCloseCode code, std::optional<double> timeout) {
        return connection->close(code, std::nullopt, timeout);
    };
    record.invalidateAll = [] { invalidateAllConnections(); };
    record.send = [connection](WebSocketMessage message) { return connection->send(std::move(message)); };
    record.write = [connection](std::vector<WebSocketMessage> messages,
                                std::function<void(std::exception_ptr)> written) {
        connection->write(std::move(messages), std::move(written));
    };
    record.messagesPublisher = [connection] { return connection->publisher(); };
    std::weak_ptr<SystemWebSocket> weak = connection;
    record.readerFellBehind = [weak] {
        auto alive = weak.lock();
        if (!alive) return;
        alive->executor()->post([weak] {
            if (auto connection = weak.lock()) connection->closeNow(WebSocketCloseCode::policyViolation, bytesOf("reader fell behind"));
        });
    };
    return record;
}

}  // namespace quoril::WebSocket
