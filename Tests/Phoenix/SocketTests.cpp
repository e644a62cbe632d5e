#include "Phoenix/PhoenixChannel.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Phoenix/PhoenixSocket.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/TaskGroup.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>

namespace quoril::Phoenix {
namespace {

using namespace std::chrono_literals;
using Kind = PhoenixSocket::ConnectionState::Kind;

Task<WebSocket::WebSocket> ready(WebSocket::WebSocket webSocket) {
    co_return webSocket;
}

// A socket on virtual time connected to a raw-frame peer on loopback.
struct SocketFixture {
    testing::WebSocketPeer peer;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PhoenixSocket> socket;
    std::mutex mutex;
    std::vector<Kind> states;
    AnyCancellable watching;

    SocketFixture() {
        PhoenixSocket::Configuration configuration;
        configuration.url = [this] { return peer.url(); };
        configuration.pushEncoder = [](const Push& push) { return Push::encode(push); };
        configuration.messageDecoder = Message::decode;
        configuration.clock = clock;
        configuration.makeWebSocket = [clock = clock](
                                          std::int64_t, std::string url, WebSocket::WebSocketOptions options,
                                          WebSocket::WebSocket::OnOpen onOpen, WebSocket::WebSocket::OnClose onClose) {
            return ready(WebSocket::WebSocket::system(url, options, std::move(onOpen), std::move(onClose), clock));
        };
        socket = PhoenixSocket::make(std::move(configuration));
        watching = socket->connectionState() | sink([this](const PhoenixSocket::ConnectionState& state) {
                       std::lock_guard lock(mutex);
                       states.push_back(state.kind);
                   });
    }
    ~SocketFixture() { MainLoop::runUntilComplete(socket->disconnect()); }

    Kind state() {
        std::lock_guard lock(mutex);
        return states.back();
    }
    bool waitForState(Kind kind) {
        return peer.waitFor([&] { return state() == kind; });
    }
    // Waits until `count` timers are pending, then moves virtual time on.
    void advanceWhenPending(std::size_t count, Clock::Duration duration) {
        ASSERT_TRUE(clock->waitForPending(count));
        clock->advance(duration);
    }
    // Waits until the socket sleeps before its next attempt, checks that sleep, and lets it pass. A sleep
    // that began while time was being moved on may have begun a moment early: up to a millisecond.
    void sleepBeforeReconnecting(Clock::Duration sleep) {
        auto remaining = [&] {
            const auto next = clock->nextDeadline();
            return next ? *next - clock->now() : Clock::Duration::max();
        };
        ASSERT_TRUE(peer.waitFor([&] {
            return state() == Kind::waitingToReconnect && remaining() <= sleep && remaining() > sleep - 1ms;
        })) << "no sleep of " << std::chrono::duration_cast<std::chrono::milliseconds>(sleep).count() << " ms";
        clock->advance(remaining());
    }
    std::shared_ptr<PhoenixChannel> joinedChannel(const std::string& topic) {
        auto channel = MainLoop::runUntilComplete(socket->channel(topic, JSON::dictionary({{"a", 1}})));
        channel->setReadyToJoin();
        auto joining = startDetachedTask([channel] { return channel->join(std::nullopt); });
        advanceWhenPending(2, 1ns);  // the heartbeat's sleep and the first join's delay of 0 s
        MainLoop::runUntilComplete(valueOf(joining));
        return channel;
    }
    std::string frame(std::size_t index) { return peer.frames().at(index); }
    // The next message the socket publishes, waited for (really) up to ten seconds; none if it did not come.
    // Both waits have ended when this returns, so no reader outlives the test.
    static std::optional<Message> nextMessage(const AsyncStream<Message>& messages) {
        auto reading = [](AsyncStream<Message>::Iterator iterator) -> Task<std::optional<Message>> {
            auto message = co_await iterator.next();
            co_return message;
        };
        auto givingUp = []() -> Task<std::optional<Message>> {
            auto sleeping = TaskBase::sleep(10s);
            co_await std::move(sleeping);
            co_return std::nullopt;
        };
        return MainLoop::runUntilComplete(race(reading(messages.makeAsyncIterator()), givingUp()));
    }
};

Task<void> channelRequest(std::shared_ptr<PhoenixChannel> channel, int index) {
    auto requesting = channel->request("n", JSON::dictionary({{"i", index}}), std::nullopt);
    co_await std::move(requesting);
}

Task<void> socketRequest(std::shared_ptr<PhoenixSocket> socket, std::string topic, int index) {
    auto requesting = socket->request(std::move(topic), "n", JSON::dictionary({{"i", index}}));
    const auto reply = co_await std::move(requesting);
    if (reply.reply().isOk) co_return;
    throw PhoenixError::channelErrorWithResponse(reply.topic, "n", reply.reply().response);
}

// Starts the requests one after another on a serial queue, where each runs until it first waits before
// the next begins, so that they enter the outbox in this order: every third on the channel, the others on
// two topics without a channel. Their payloads count them.
Task<std::vector<TaskHandle<void>>> requestInOrder(std::shared_ptr<PhoenixSocket> socket,
                                                   std::shared_ptr<PhoenixChannel> channel, int count) {
    const auto inOrder = makeSerialQueue("app.velmora.tests.requests");
    std::vector<TaskHandle<void>> started;
    for (int index = 0; index < count; ++index) {
        if (index % 3 == 0) {
            started.push_back(quoril::detail::startOn(inOrder, TaskPriority::medium, std::stop_source(), channelRequest,
                                                      channel, index));
        } else {
            started.push_back(quoril::detail::startOn(inOrder, TaskPriority::medium, std::stop_source(), socketRequest,
                                                      socket, std::string(index % 3 == 1 ? "x" : "y"), index));
        }
    }
    co_return started;
}

TEST(PhoenixSocket, ManyPushesGoOutInOrderWhileAnUnjoinedChannelsWaitForItsJoin) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = MainLoop::runUntilComplete(fixture.socket->channel("room:a", JSON::dictionary()));
    channel->setReadyToJoin();  // asked to join, not joined: its pushes have no join ref yet
    constexpr int count = 600;  // several times the pushes the socket keeps unwritten at most
    auto requests =
        MainLoop::runUntilComplete(valueOf(startDetachedTask(requestInOrder, fixture.socket, channel, count)));
    // The other topics' pushes go out and are answered meanwhile.
    ASSERT_TRUE(fixture.peer.waitForFrames(count * 2 / 3));
    auto joining = startDetachedTask([channel] { return channel->join(std::nullopt); });
    fixture.advanceWhenPending(3, 1ns);  // the heartbeat, the outbox's deadline timer and the join's delay of 0 s
    MainLoop::runUntilComplete(valueOf(joining));
    for (const auto& request : requests) ASSERT_EQ(testing::outcomeOf(request), "no value");

    // On the wire: refs rising, every topic's pushes in their order, the channel's after its join.
    const auto frames = fixture.peer.frames();
    ASSERT_EQ(frames.size(), count + 1u);
    std::map<std::string, int> last;
    std::uint64_t lastRef = 0;
    bool joined = false;
    for (const auto& text : frames) {
        const auto frame = nlohmann::json::parse(text);
        const auto ref = frame[1].get<std::uint64_t>();
        EXPECT_GT(ref, lastRef) << text;
        lastRef = ref;
        const auto topic = frame[2].get<std::string>();
        if (frame[3] == "phx_join") {
            joined = true;
            continue;
        }
        EXPECT_TRUE(topic != "room:a" || joined) << text;
        const int index = frame[4]["i"].get<int>();
        if (last.count(topic)) {
            EXPECT_GT(index, last[topic]) << text;
        }
        last[topic] = index;
    }
    EXPECT_EQ(last.size(), 3u);
}

TEST(PhoenixSocket, ConnectsJoinsRequestsAndLeavesWithRefsInBothForms) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    EXPECT_EQ(fixture.state(), Kind::open);
    EXPECT_EQ(fixture.peer.targets(), std::vector<std::string>{"/socket/websocket?vsn=2.0.0"});
    MainLoop::runUntilComplete(fixture.socket->connect());  // already open: no second websocket
    EXPECT_EQ(fixture.peer.upgradeRequests(), 1);

    auto channel = fixture.joinedChannel("room:1");
    EXPECT_EQ(fixture.frame(0), R"([null,1,"room:1","phx_join",{"a":1}])");
    EXPECT_EQ(channel->connection(), PhoenixChannel::Connection::joined);

    fixture.peer.setReply("room:1", "ping", "ok", R"({"pong":true})");
    EXPECT_EQ(MainLoop::runUntilComplete(channel->request("ping", JSON::dictionary(), std::nullopt)),
              JSON::dictionary({{"pong", true}}));
    EXPECT_EQ(fixture.frame(1), R"([1,2,"room:1","ping",{}])");
    // Replies whose refs are decimal texts are matched alike; a topic without a channel has no join ref.
    fixture.peer.replyWithTextRefs(true);
    const auto reply = MainLoop::runUntilComplete(fixture.socket->request("other", "x", JSON::dictionary()));
    EXPECT_EQ(reply.ref, Ref(3));
    EXPECT_EQ(fixture.frame(2), R"([null,3,"other","x",{}])");
    fixture.peer.setReply("room:1", "refused", "error", R"({"code":409})");
    try {
        MainLoop::runUntilComplete(channel->request("refused", JSON::dictionary(), std::nullopt));
        ADD_FAILURE() << "not refused";
    } catch (const PhoenixError& error) {
        EXPECT_EQ(error,
                  PhoenixError::channelErrorWithResponse("room:1", "refused", JSON::dictionary({{"code", 409}})));
    }

    MainLoop::runUntilComplete(channel->leave(std::nullopt));
    EXPECT_EQ(fixture.frame(4), R"([1,5,"room:1","phx_leave",{}])");
    EXPECT_EQ(channel->connection(), PhoenixChannel::Connection::left);
    EXPECT_NE(MainLoop::runUntilComplete(fixture.socket->channel("room:1", JSON::dictionary())), channel);
}

TEST(PhoenixSocket, UnansweredHeartbeatReconnectsAfterABackoffAndChannelsRejoin) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = fixture.joinedChannel("room:1");
    fixture.peer.answerHeartbeats(false);
    fixture.advanceWhenPending(1, 30s);
    ASSERT_TRUE(fixture.peer.waitForFrames(2));
    EXPECT_EQ(fixture.frame(1), R"([null,2,"phoenix","heartbeat",{}])");
    // The heartbeat's deadline (5 s) and its timer (10 s) wait; the push times out first. The connection
    // never had a heartbeat answered, so the next attempt waits the first step of the table.
    fixture.advanceWhenPending(2, 5s);
    fixture.sleepBeforeReconnecting(10ms);
    ASSERT_TRUE(fixture.peer.waitFor([&] { return fixture.peer.upgradeRequests() == 2; }));
    ASSERT_TRUE(fixture.waitForState(Kind::open));
    // Rejoined after the channel's first delay (0 s) on the new connection.
    fixture.advanceWhenPending(2, 1ns);
    ASSERT_TRUE(fixture.peer.waitForFrames(3));
    EXPECT_EQ(fixture.frame(2), R"([null,3,"room:1","phx_join",{"a":1}])");
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->connection() == PhoenixChannel::Connection::joined; }));
}

TEST(PhoenixSocket, RefusedUpgradesRetryAfterTheBackoffTable) {
    SocketFixture fixture;
    fixture.peer.refuseUpgrades(3);
    auto connecting = startDetachedTask([socket = fixture.socket] { return socket->connect(); });
    int attempts = 0;
    for (const auto sleep : {10ms, 50ms, 100ms}) {
        ++attempts;
        ASSERT_TRUE(fixture.peer.waitFor([&] {
            return fixture.peer.upgradeRequests() == attempts && fixture.state() == Kind::waitingToReconnect &&
                   fixture.clock->pendingCount() == 1 && fixture.clock->nextDeadline() == fixture.clock->now() + sleep;
        }));
        fixture.clock->advance(sleep - 1ns);
        EXPECT_EQ(fixture.clock->pendingCount(), 1u) << "slept less than " << sleep.count() << " ms";
        fixture.clock->advance(1ns);
        ASSERT_TRUE(fixture.peer.waitFor([&] { return fixture.peer.upgradeRequests() == attempts + 1; }));
    }
    MainLoop::runUntilComplete(valueOf(connecting));
    EXPECT_EQ(fixture.state(), Kind::open);
    EXPECT_EQ(PhoenixSocket::backoff(9), 2);
    EXPECT_EQ(PhoenixSocket::backoff(10), 5);
    EXPECT_EQ(PhoenixSocket::backoff(1000), 5);
}

// After a phx_error the rejoin task keeps joining, each failed attempt waiting the next delay of the table,
// until the server accepts; then it ends and leaves no entry behind.
TEST(PhoenixSocket, PhoenixErrorRejoinsUntilJoinedWaitingLongerAfterEachFailure) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = fixture.joinedChannel("room:1");
    fixture.peer.setReply("room:1", "phx_join", "error", R"({"code":403})");
    fixture.peer.sendText(R"([1,null,"room:1","phx_error",{}])");
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->connection() != PhoenixChannel::Connection::joined; }));
    fixture.advanceWhenPending(3, 1ns);  // the heartbeat, the outbox's timer and the rejoin's delay of 0 s
    ASSERT_TRUE(fixture.peer.waitForFrames(2));
    int attempts = 1;
    for (const auto delay : {1s, 2s, 5s, 10s, 10s}) {
        ++attempts;
        const auto sent = fixture.peer.frames().size();
        ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->rejoinAttempts() == attempts; }))
            << channel->rejoinAttempts() << " attempts, " << sent << " frames";
        if (attempts == 6) fixture.peer.setReply("room:1", "phx_join", "ok", R"({"n":6})");
        // Pending: the heartbeat, the attempt's delay and, until it fires, the outbox's deadline timer.
        ASSERT_TRUE(fixture.peer.waitFor([&] {
            return fixture.clock->pendingCount() == 3 || fixture.clock->nextDeadline() == fixture.clock->now() + delay;
        }));
        fixture.clock->advance(delay - 1ns);
        ASSERT_EQ(fixture.clock->nextDeadline(), fixture.clock->now() + 1ns) << "a delay other than " << delay.count() << " s";
        EXPECT_EQ(fixture.peer.frames().size(), sent);
        fixture.clock->advance(1ns);
        ASSERT_TRUE(fixture.peer.waitForFrames(sent + 1));
        EXPECT_EQ(nlohmann::json::parse(fixture.frame(sent))[3], "phx_join");
    }
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->connection() == PhoenixChannel::Connection::joined; }));
    EXPECT_EQ(channel->rejoinAttempts(), 0);
    // Joined, the rejoin has ended and left no entry behind: the next phx_error rejoins at once again.
    const auto sent = fixture.peer.frames().size();
    fixture.peer.sendText(R"([7,null,"room:1","phx_error",{}])");
    ASSERT_TRUE(fixture.peer.waitFor([&] { return fixture.clock->nextDeadline() == fixture.clock->now() + 1ns; }));
    fixture.clock->advance(1ns);
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->connection() == PhoenixChannel::Connection::joined; }));
    EXPECT_EQ(fixture.peer.frames().size(), sent + 1);
}

// Joins, refused or not, and counts that the join ended.
Task<void> joinCounting(std::shared_ptr<PhoenixChannel> channel, std::shared_ptr<std::atomic<int>> ended) {
    try {
        Task<JSON> joining = channel->join(std::nullopt);
        JSON reply = co_await std::move(joining);
        (void)reply;
    } catch (const std::exception&) {
    }
    ++*ended;
}

// A join asked while the rejoin waits out each delay of the table shares the next attempt: every one of them
// ends (refused or joined), none waits for ever.
TEST(PhoenixSocket, JoinsAskedWhileTheRejoinWaitsEachDelayAllEnd) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = fixture.joinedChannel("room:1");
    fixture.peer.setReply("room:1", "phx_join", "error", R"({"code":403})");
    fixture.peer.sendText(R"([1,null,"room:1","phx_error",{}])");
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->connection() != PhoenixChannel::Connection::joined; }));
    fixture.advanceWhenPending(3, 1ns);  // the heartbeat, the outbox's timer and the rejoin's delay of 0 s
    ASSERT_TRUE(fixture.peer.waitForFrames(2));
    auto ended = std::make_shared<std::atomic<int>>(0);
    int started = 0;
    int attempts = 1;
    for (const auto delay : {1s, 2s, 5s, 10s, 10s}) {
        ++attempts;
        ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->rejoinAttempts() == attempts; }));
        if (attempts == 6) fixture.peer.setReply("room:1", "phx_join", "ok", R"({"n":6})");
        ++started;
        startDetachedTask([channel, ended] { return joinCounting(channel, ended); });
        ASSERT_TRUE(fixture.peer.waitFor([&] {
            return fixture.clock->pendingCount() == 3 || fixture.clock->nextDeadline() == fixture.clock->now() + delay;
        }));
        fixture.clock->advance(delay);
    }
    ASSERT_TRUE(fixture.peer.waitFor([&] { return ended->load() == started; }))
        << ended->load() << " of " << started << " joins asked during the delays ended";
    EXPECT_EQ(channel->connection(), PhoenixChannel::Connection::joined);
}

// A channel made on an open socket, whose first join is refused once, is joined again by itself: the
// rejoin that the open socket started before the channel was asked to join left no entry that refuses
// later rejoins. A join asked meanwhile shares the rejoin's attempt.
TEST(PhoenixSocket, AChannelWhoseJoinFailsOnceIsJoinedAgain) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = MainLoop::runUntilComplete(fixture.socket->channel("room:2", JSON::dictionary()));
    channel->setReadyToJoin();
    fixture.peer.setReply("room:2", "phx_join", "error", R"({"code":503})");
    auto joining = startDetachedTask([channel] { return channel->join(std::nullopt); });
    fixture.advanceWhenPending(2, 1ns);  // the heartbeat and the join's delay of 0 s
    EXPECT_EQ(testing::outcomeOf(joining), "channelErrorWithResponse");
    fixture.peer.setReply("room:2", "phx_join", "ok", R"({"ok":2})");
    // A join asked while the rejoin waits its delay of 1 s waits for that attempt and returns its reply.
    ASSERT_TRUE(fixture.peer.waitFor([&] { return channel->rejoinAttempts() == 2; }));
    auto waiting = startDetachedTask([channel] { return channel->join(std::nullopt); });
    fixture.advanceWhenPending(3, 1s);
    EXPECT_EQ(MainLoop::runUntilComplete(valueOf(waiting)), JSON::dictionary({{"ok", 2}}));
    EXPECT_EQ(channel->connection(), PhoenixChannel::Connection::joined);
    EXPECT_EQ(fixture.peer.frames().size(), 2u);
}

// A join the server never answers times out; the channel then leaves that join once, with the join's own
// reference, so the server drops the half-made join before the next attempt.
TEST(PhoenixSocket, ATimedOutJoinIsLeftOnceWithItsRef) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    auto channel = MainLoop::runUntilComplete(fixture.socket->channel("room:3", JSON::dictionary()));
    channel->setReadyToJoin();
    fixture.peer.ignoreEvent("phx_join");
    auto joining = startDetachedTask([channel] { return channel->join(2.0); });
    fixture.advanceWhenPending(2, 1ns);  // the heartbeat and the join's delay of 0 s
    ASSERT_TRUE(fixture.peer.waitForFrames(1));
    const auto join = nlohmann::json::parse(fixture.frame(0));
    ASSERT_EQ(join[3], "phx_join");
    // The attempt's deadline: 2 s on, or the socket's 10 s where the open socket's own rejoin made the
    // attempt that this join shares. Wait for it to be armed, then reach it.
    ASSERT_TRUE(fixture.peer.waitFor([&] {
        const auto next = fixture.clock->nextDeadline();
        return next && *next - fixture.clock->now() <= 10s;
    }));
    fixture.clock->advance(*fixture.clock->nextDeadline() - fixture.clock->now());
    EXPECT_NE(testing::outcomeOf(joining), "value");
    auto leaves = [&] {
        std::vector<nlohmann::json> found;
        for (const auto& frame : fixture.peer.frames()) {
            auto message = nlohmann::json::parse(frame);
            if (message[3] == "phx_leave") found.push_back(message);
        }
        return found;
    };
    ASSERT_TRUE(fixture.peer.waitFor([&] { return !leaves().empty(); }));
    const auto leave = leaves().front();
    // A join's reference is its join_ref, or its ref where that is null.
    EXPECT_EQ(leave[0], join[0].is_null() ? join[1] : join[0]);
    EXPECT_EQ(leave[2], "room:3");
    // The rejoin that follows waits its delay; until then nothing else is sent, and no second leave.
    EXPECT_EQ(leaves().size(), 1u);
}

TEST(PhoenixSocket, AFrameThatComesWithTheOpenIsRead) {
    SocketFixture fixture;
    fixture.peer.greetWith(R"([null,null,"t","hello",{}])");
    auto messages = fixture.socket->messages();
    MainLoop::runUntilComplete(fixture.socket->connect());
    const auto received = fixture.nextMessage(messages);
    ASSERT_TRUE(received) << "the frame sent with the open was lost";
    EXPECT_EQ(received->event, Event::custom("hello"));
}

TEST(PhoenixSocket, MalformedFramesCloseTheConnectionWhichComesBack) {
    LogCapture log;
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    int connections = 1;
    for (const auto* frame : {R"([1,2,3])", R"({"topic":"t"})", R"([1,2,"t","x",[]])", "not json"}) {
        fixture.peer.sendText(frame);
        fixture.sleepBeforeReconnecting(std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(PhoenixSocket::backoff(connections))));
        ++connections;
        ASSERT_TRUE(fixture.peer.waitFor([&] { return fixture.peer.upgradeRequests() == connections; })) << frame;
        ASSERT_TRUE(fixture.waitForState(Kind::open));
    }
    EXPECT_TRUE(log.contains("message.error"));
    // A frame with refs beyond 2^53 decodes and is routed without harm.
    auto messages = fixture.socket->messages();
    fixture.peer.sendText(R"([18446744073709551615,"18446744073709551615","t","activity",{}])");
    const auto received = fixture.nextMessage(messages);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->ref, Ref(18446744073709551615ULL));
    EXPECT_EQ(fixture.peer.upgradeRequests(), connections);
}

// A server that accepts and drops: each connection that drops before its first heartbeat is answered
// counts as a failed attempt, so the attempts meet the back-off table instead of coming at once.
TEST(PhoenixSocket, ConnectionsThatDropBeforeTheirFirstHeartbeatBackOff) {
    SocketFixture fixture;
    MainLoop::runUntilComplete(fixture.socket->connect());
    int connections = 1;
    for (const auto sleep : {10ms, 50ms, 100ms, 150ms}) {
        fixture.peer.dropConnections();
        fixture.sleepBeforeReconnecting(sleep);
        ++connections;
        ASSERT_TRUE(fixture.peer.waitFor([&] { return fixture.peer.upgradeRequests() == connections; }));
        ASSERT_TRUE(fixture.waitForState(Kind::open));
    }
}

}  // namespace
}  // namespace quoril::Phoenix
