#pragma once

#include "AsyncExtensions/TaskStore.hpp"
#include "JSON/JSON.hpp"
#include "Phoenix/Message.hpp"
#include "Phoenix/Push.hpp"
#include "Phoenix/PushBuffer.hpp"
#include "Phoenix/Ref.hpp"
#include "Platform/Async/Actor.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Synchronized/Locked.hpp"
#include "WebSocket/WebSocket.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Phoenix {

class PhoenixChannel;
class PendingWrites;

// The client end of one Phoenix channels connection (protocol version 2), an actor. It owns at most one
// websocket at a time and replaces a lost one with back-off, without limit; writes the push buffer's
// pushes, stamping each just before it goes; routes every incoming frame to the waiting request, the
// topic's channel and `messages`; and drops a connection whose heartbeat goes unanswered. Both loops run
// on the socket's queue; the pushes it holds go to the websocket together, without waiting for each write.
class PhoenixSocket final : public Actor, public std::enable_shared_from_this<PhoenixSocket> {
public:
    struct ConnectionState {
        enum class Kind { closed, connecting, open, closing, waitingToReconnect, preparingToReconnect };
        Kind kind = Kind::closed;
        int connectionAttempts = 0;                  // closed: failed attempts in a row
        std::optional<WebSocket::WebSocket> webSocket;  // connecting, open, closing

        bool isOpen() const noexcept { return kind == Kind::open; }
        std::string description() const;
    };

    using URLProvider = std::function<std::string()>;
    using PushEncoder = std::function<WebSocket::WebSocketMessage(const Push&)>;
    using MessageDecoder = std::function<Message(const WebSocket::WebSocketMessage&)>;
    using MakeWebSocket = std::function<Task<WebSocket::WebSocket>(
        std::int64_t id, std::string url, WebSocket::WebSocketOptions options, WebSocket::WebSocket::OnOpen onOpen,
        WebSocket::WebSocket::OnClose onClose)>;

    struct Configuration {
        URLProvider url;  // asked again for every connection attempt
        PushEncoder pushEncoder;
        MessageDecoder messageDecoder;
        MakeWebSocket makeWebSocket;
        std::shared_ptr<Clock> clock = Clock::continuous();
        std::uint64_t timeout = 10'000'000'000;            // nanoseconds: close, heartbeat reply, channel pushes
        std::uint64_t heartbeatInterval = 30'000'000'000;  // nanoseconds
    };

    static std::shared_ptr<PhoenixSocket> make(Configuration configuration);
    // Fails every waiting push with CancellationError and stops every task.
    ~PhoenixSocket();

    // Connects unless connecting or open; returns once open, or when the attempts stop.
    Task<void> connect();
    // Closes on request (time-out in seconds, else `timeout`); no reconnection; every channel is removed.
    Task<void> disconnect(std::optional<double> timeout = std::nullopt);
    // Whether the connection is open: now, then at every state change.
    AnyPublisher<bool, Never> isConnected() const;
    AnyPublisher<ConnectionState, Never> connectionState() const;
    // The topic's channel, made (with this join payload) when there is none.
    Task<std::shared_ptr<PhoenixChannel>> channel(std::string topic, JSON payload);
    Task<void> remove(std::string topic);
    Task<void> removeAll();
    // A push with a deadline 5 s away: returns once written, or with its reply.
    Task<void> send(std::string topic, Event event, JSON payload);
    Task<Message> request(std::string topic, Event event, JSON payload);
    // Every message decoded from now on.
    AsyncStream<Message> messages() const;
    // 1, 2, 3 ... up to 2^53 - 1, then 0.
    Ref nextRef();

    // For channels.
    const std::shared_ptr<PushBuffer>& pushes() const noexcept { return pushes_; }
    const std::shared_ptr<Clock>& clock() const noexcept { return configuration_.clock; }
    std::uint64_t timeout() const noexcept { return configuration_.timeout; }
    // Removes the topic's channel from the registry and tears it down, if it is there.
    Task<void> removeChannel(std::string topic);

    // The URL of a connection: "websocket" as last path component (appended when missing), then vsn=2.0.0.
    static std::string connectionURL(const std::string& url);
    // The sleep before an attempt that follows n failed attempts.
    static double backoff(int failedAttempts) noexcept;

private:
    explicit PhoenixSocket(Configuration configuration);

    void setState(ConnectionState state);
    std::optional<WebSocket::WebSocket> liveWebSocket() const;  // connecting, open or closing
    Task<void> attempt();
    Task<WebSocket::WebSocket> makeWebSocket();
    void didOpen(const WebSocket::WebSocket& webSocket, AsyncStream<WebSocket::WebSocketMessage> messages);
    Task<bool> write(std::vector<std::shared_ptr<Push>> batch, std::shared_ptr<PendingWrites> writes);
    Task<bool> handle(WebSocket::WebSocketMessage message, std::int64_t id);
    Task<void> heartbeatRound();
    Task<void> failureClose(std::int64_t id, std::exception_ptr error);
    Task<void> closeOnRequest(std::int64_t id, std::uint64_t timeout);
    void removeAllChannels();

    static Task<void> listen(std::weak_ptr<PhoenixSocket> weak, WebSocket::WebSocket webSocket,
                             AsyncStream<WebSocket::WebSocketMessage> messages);
    static Task<void> flush(std::weak_ptr<PhoenixSocket> weak, std::shared_ptr<PushBuffer> pushes);
    static Task<void> heartbeat(std::weak_ptr<PhoenixSocket> weak, std::shared_ptr<Clock> clock, std::uint64_t interval);
    static Task<void> reconnect(std::weak_ptr<PhoenixSocket> weak);
    static Task<bool> heartbeatRequest(std::weak_ptr<PhoenixSocket> weak);
    static Task<bool> heartbeatTimer(std::weak_ptr<PhoenixSocket> weak);

    const Configuration configuration_;
    const std::shared_ptr<PassthroughSubject<Message, Never>> messageSubject_;
    const std::shared_ptr<CurrentValueSubject<ConnectionState, Never>> connectionState_;
    Locked<std::int64_t> currentWebSocketID_{0};
    Locked<Ref> ref_{Ref(0)};
    const std::shared_ptr<PushBuffer> pushes_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_;
    // On the actor only.
    ConnectionState state_;
    // The failed attempts before the open connection, until its first heartbeat is answered.
    std::optional<int> failedBeforeOpen_;
    bool shouldReconnect_ = true;
    std::map<std::string, std::shared_ptr<PhoenixChannel>> channels_;
};

}  // namespace quoril::Phoenix
