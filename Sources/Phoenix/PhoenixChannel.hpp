#pragma once

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/TaskStore.hpp"
#include "JSON/JSON.hpp"
#include "Phoenix/Message.hpp"
#include "Phoenix/Push.hpp"
#include "Phoenix/Ref.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Synchronized/Locked.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Phoenix {

class PhoenixSocket;

// A join asked of a channel that no caller has asked to join; stays inside the channel.
class NotReadyToJoinError : public Error {
public:
    NotReadyToJoinError() : Error("Phoenix.NotReadyToJoinError", 1, "notReadyToJoin") {}
};

// The client side of one topic on the shared socket: joins with a fixed payload, rejoins after
// reconnections and server errors (waiting 0, 1, 2, 5, then 10 s), sends, requests and publishes the
// topic's messages. All state sits behind one lock, never held across a wait.
class PhoenixChannel : public std::enable_shared_from_this<PhoenixChannel> {
public:
    enum class Connection { joined, joining, leaving, errored, left, unjoined };

    static std::shared_ptr<PhoenixChannel> make(std::string topic, JSON joinPayload, std::shared_ptr<PhoenixSocket> socket,
                                                std::vector<double> rejoinDelay);
    PhoenixChannel(const PhoenixChannel&) = delete;
    PhoenixChannel& operator=(const PhoenixChannel&) = delete;
    ~PhoenixChannel();

    const std::string& topic() const noexcept { return topic_; }

    // Joins, or waits for the join under way; the join reply's response.
    Task<JSON> join(std::optional<double> timeout);
    // Never fails.
    Task<void> leave(std::optional<double> timeout);
    Task<void> send(Event event, JSON payload, std::optional<double> timeout);
    Task<JSON> request(Event event, JSON payload, std::optional<double> timeout);
    void setReadyToJoin();
    // New stream of the messages published from now on.
    AsyncStream<Message> messages() const;

    // For the socket: stamps a push of this topic, or answers that the channel has no join ref yet.
    bool prepareToSend(const std::shared_ptr<Push>& push);
    // For the socket: handles a message of this topic; true asks for a rejoin.
    Task<bool> receive(Message message);
    void tearDown();
    void watchSocketConnection();
    void startRejoin(std::optional<double> timeout);

    Connection connection() const;
    int rejoinAttempts() const;

private:
    struct Joined {
        Ref ref;
        JSON reply;
    };
    using JoinFuture = AsyncExtensions::AsyncThrowingFuture<Joined>;
    using LeaveFuture = AsyncExtensions::AsyncThrowingFuture<void>;
    struct State {
        Connection connection = Connection::unjoined;
        std::optional<Joined> joined;
        std::shared_ptr<JoinFuture> joining;
        std::optional<Ref> leavingRef;
        std::shared_ptr<LeaveFuture> leaving;
        bool isReadyToJoin = false;
        std::optional<double> lastJoinTimeout;
        std::optional<Ref> currentJoinRef;
        int rejoinAttempts = 0;
        std::vector<double> rejoinDelay;
    };

    PhoenixChannel(std::string topic, JSON joinPayload, std::shared_ptr<PhoenixSocket> socket,
                   std::vector<double> rejoinDelay);

    static std::optional<Ref> joinRefOf(const State& state);
    Clock::Instant deadline(std::optional<double> timeout) const;
    Task<Joined> attemptJoin(std::size_t delayIndex, std::optional<double> timeout);
    JSON joinSucceeded(const Joined& joined, const std::shared_ptr<JoinFuture>& awaited);
    std::exception_ptr joinFailed(std::exception_ptr error, std::optional<double> timeout,
                                  const std::shared_ptr<JoinFuture>& awaited, bool attempted);
    bool needsRejoin() const;
    void socketStateChanged(bool isOpen, bool isClosed);
    static Task<void> rejoin(std::weak_ptr<PhoenixChannel> weak, std::optional<double> timeout,
                             std::shared_ptr<const void> token,
                             std::shared_ptr<AsyncExtensions::AsyncThrowingFuture<void>> stored);
    Task<void> sendLeave(Ref joinRef, std::optional<double> timeout);
    Task<void> leavePush(Clock::Instant deadline);

    const std::string topic_;
    const JSON joinPayload_;
    const std::shared_ptr<PhoenixSocket> socket_;
    Locked<State> state_;
    const std::shared_ptr<PassthroughSubject<Message, Never>> messageSubject_;
    const std::shared_ptr<AsyncExtensions::TaskStore> tasks_;
};

}  // namespace quoril::Phoenix
