#include "WebSocket/WebSocketMessage.hpp"

#include <gtest/gtest.h>

namespace quoril::WebSocket {
namespace {

TEST(WebSocketMessage, DescribesAndReadsTextAndData) {
    const std::string text(150, 'a');
    const auto data = WebSocketMessage::data(Data(text.begin(), text.end()));
    EXPECT_EQ(data.description(), std::string(100, 'a'));
    EXPECT_EQ(data.stringValue(), text);
    EXPECT_EQ(WebSocketMessage::text("hi").stringValue(), "hi");
    const auto invalid = WebSocketMessage::data(Data{'a', 0xFF, 'b'});
    EXPECT_EQ(invalid.description(), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(invalid.stringValue());
    EXPECT_NE(WebSocketMessage::text("a"), WebSocketMessage::data(Data{'a'}));
    EXPECT_NE(std::hash<WebSocketMessage>()(WebSocketMessage::text("a")),
              std::hash<WebSocketMessage>()(WebSocketMessage::data(Data{'a'})));
}

}  // namespace
}  // namespace quoril::WebSocket

#include "AsyncExtensions/MainTasks.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Support/WebSocketPeer.hpp"
#include "WebSocket/WebSocket.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace quoril::WebSocket {
namespace {

using testing::describe;

TEST(WebSocketCloseCode, MapsRawValuesPeerCodesAndFrameCodes) {
    EXPECT_FALSE(closeCodeFromRawValue(1004));
    EXPECT_EQ(closeCodeFromRawValue(4002), WebSocketCloseCode::timeout);
    EXPECT_EQ(closeCodeFromPeer(1004), WebSocketCloseCode::unknown);
    EXPECT_EQ(closeCodeFromPeer(3000), WebSocketCloseCode::unknown);
    EXPECT_EQ(closeCodeFromPeer(4000), WebSocketCloseCode::unknown);
    EXPECT_EQ(closeCodeFromPeer(1011), WebSocketCloseCode::internalServerError);
    for (auto code : {WebSocketCloseCode::cancelled, WebSocketCloseCode::alreadyClosed, WebSocketCloseCode::timeout,
                      WebSocketCloseCode::unknown})
        EXPECT_FALSE(frameCloseCode(code));
    EXPECT_EQ(frameCloseCode(WebSocketCloseCode::goingAway), 1001);
    EXPECT_EQ(allCloseCodes().front(), WebSocketCloseCode::invalid);
    const WebSocketClose normal{WebSocketCloseCode::normalClosure, std::nullopt};
    EXPECT_TRUE(normal.isNormal());
    EXPECT_FALSE(normal.isCancelled());
    EXPECT_EQ(normal.description(), "normalClosure");
}

// The close callbacks a connection made.
struct Closes {
    std::mutex mutex;
    std::vector<WebSocketClose> seen;
    WebSocket::OnClose callback() {
        return [this](WebSocketClose close) {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(close));
        };
    }
    std::vector<WebSocketClose> all() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

Task<std::string> exchange(WebSocket webSocket) {
    auto stream = webSocket.messages();
    auto iterator = stream.makeAsyncIterator();
    auto opening = webSocket.open();
    co_await std::move(opening);
    auto sending = webSocket.send(WebSocketMessage::text(R"([null,"1","t","ping",{}])"));
    co_await std::move(sending);
    auto reply = co_await iterator.next();
    auto closing = webSocket.close(WebSocketCloseCode::normalClosure, std::nullopt);
    co_await std::move(closing);
    auto again = webSocket.close(WebSocketCloseCode::goingAway, std::nullopt);
    co_await std::move(again);
    auto end = co_await iterator.next();
    co_return (reply ? reply->description() : "none") + (end ? " more" : " end");
}

TEST(WebSocket, OpensSendsReceivesAndClosesOnce) {
    testing::WebSocketPeer peer;
    Closes closes;
    std::atomic<int> opens{0};
    auto webSocket = WebSocket::system(peer.url("/socket/websocket?secret=s3cr3t"), {1 << 20, 60, 604800},
                                       [&] { ++opens; }, closes.callback());
    EXPECT_EQ(MainLoop::runUntilComplete(exchange(webSocket)),
              R"([null,"1","t","phx_reply",{"response":{},"status":"ok"}] end)");
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes.all(), (std::vector<WebSocketClose>{{WebSocketCloseCode::normalClosure, std::nullopt}}));
    EXPECT_EQ(peer.targets(), std::vector<std::string>{"/socket/websocket?secret=s3cr3t"});
    // Sending after the close drops the message quietly.
    EXPECT_EQ(describe(MainLoop::runUntilComplete(detail::resultOf(webSocket.send(WebSocketMessage::text("x"))))),
              "no value");
}

// What the completions of queued writes report, in the order they come.
struct Written {
    std::mutex mutex;
    std::vector<std::string> seen;
    std::function<void(std::exception_ptr)> callback() {
        return [this](std::exception_ptr error) {
            std::lock_guard lock(mutex);
            seen.push_back(error ? testing::caseNameOf(error) : "written");
        };
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

Task<std::vector<std::string>> replies(AsyncStream<WebSocketMessage> stream, std::size_t count) {
    auto iterator = stream.makeAsyncIterator();
    std::vector<std::string> texts;
    while (texts.size() < count) {
        auto message = co_await iterator.next();
        if (!message) break;
        texts.push_back(message->description());
    }
    co_return texts;
}

TEST(WebSocket, QueuedWritesGoOutAndReportInOrderWithoutWaitingForEach) {
    testing::WebSocketPeer peer;
    auto webSocket = WebSocket::system(peer.url(), {1 << 20, 60, 604800}, nullptr, nullptr);
    Written early;  // queued behind the connection's start, before its open
    webSocket.write({WebSocketMessage::text("early"), WebSocketMessage::text("early")}, early.callback());
    auto stream = webSocket.messages();
    MainLoop::runUntilComplete(webSocket.open());
    // On a fast loopback the handshake may end before the queued writes are taken: then they go out, first.
    // Either way each reports once, and both alike.
    ASSERT_TRUE(peer.waitFor([&] { return early.all().size() == 2; }));
    const bool earlyWent = early.all().front() == "written";
    EXPECT_EQ(early.all(), std::vector<std::string>(2, earlyWent ? "written" : "sendMessageWhileConnecting"));
    const std::size_t earlyFrames = earlyWent ? 2 : 0;

    const auto frame = [](int ref) { return R"([null,")" + std::to_string(ref) + R"(","t","ping",{}])"; };
    Written written;
    std::vector<std::string> expected;
    for (int call = 0; call < 3; ++call) {
        std::vector<WebSocketMessage> messages;
        for (int index = 0; index < 100; ++index) {
            const int ref = call * 100 + index + 1;
            messages.push_back(WebSocketMessage::text(frame(ref)));
            expected.push_back(R"([null,")" + std::to_string(ref) +
                               R"(","t","phx_reply",{"response":{},"status":"ok"}])");
        }
        webSocket.write(std::move(messages), written.callback());
    }
    EXPECT_EQ(MainLoop::runUntilComplete(replies(stream, 300)), expected);
    EXPECT_EQ(written.all(), std::vector<std::string>(300, "written"));
    EXPECT_EQ(peer.frames().at(earlyFrames), frame(1));
    EXPECT_EQ(peer.frames().back(), frame(300));

    // After the close, queued messages are dropped quietly, as send drops them.
    MainLoop::runUntilComplete(webSocket.close(WebSocketCloseCode::normalClosure, std::nullopt));
    Written late;
    webSocket.write({WebSocketMessage::text("late")}, late.callback());
    ASSERT_TRUE(peer.waitFor([&] { return late.all().size() == 1; }));
    EXPECT_EQ(late.all(), std::vector<std::string>{"written"});
    EXPECT_EQ(peer.frames().size(), 300u + earlyFrames);
}

TEST(WebSocket, RefusedUpgradeFailsOpen) {
    testing::WebSocketPeer peer;
    peer.refuseUpgrades(1);
    Closes closes;
    auto webSocket = WebSocket::system(peer.url(), {1 << 20, 60, 604800}, nullptr, closes.callback());
    try {
        MainLoop::runUntilComplete(webSocket.open());
        ADD_FAILURE() << "opened";
    } catch (const WebSocketError& error) {
        // The refusal may close the connection before open() waits: then open() finds it closed already.
        EXPECT_EQ(error.webSocketCase(), WebSocketError::Case::closeCodeAndReason);
        EXPECT_TRUE(error.closeCode() == WebSocketCloseCode::abnormalClosure ||
                    error.closeCode() == WebSocketCloseCode::alreadyClosed);
    }
    const auto closed = closes.all();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].code, WebSocketCloseCode::abnormalClosure);
    ASSERT_TRUE(closed[0].reason);
    const std::string reason(closed[0].reason->begin(), closed[0].reason->end());
    EXPECT_NE(reason.find("403"), std::string::npos) << reason;
    try {
        MainLoop::runUntilComplete(webSocket.open());
        ADD_FAILURE() << "opened";
    } catch (const WebSocketError& error) {
        EXPECT_EQ(error, WebSocketError::closeCodeAndReason(WebSocketCloseCode::alreadyClosed, std::nullopt));
    }
    EXPECT_EQ(closes.all().size(), 1u);
}

// The handshake never completes here, so a send is sure to come while the socket is still connecting.
TEST(WebSocket, SendWhileConnectingFailsAndOpenTimesOutOnTheClockWhenTheHandshakeNeverCompletes) {
    // A listener that never accepts: the TCP connection completes, the upgrade never does.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto url = "ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/socket";

    auto clock = std::make_shared<VirtualClock>();
    Closes closes;
    auto webSocket = WebSocket::system(url, {1 << 20, 60, 604800}, nullptr, closes.callback(), clock);
    EXPECT_EQ(describe(MainLoop::runUntilComplete(detail::resultOf(webSocket.send(WebSocketMessage::text("x"))))),
              "sendMessageWhileConnecting");
    auto opening = startDetachedTask([webSocket] { return webSocket.open(); });
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(std::chrono::seconds(60));
    EXPECT_EQ(testing::outcomeOf(opening), "timedOut");
    const auto seen = closes.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (WebSocketClose{WebSocketCloseCode::timeout, Data{'t', 'i', 'm', 'e', 'o', 'u', 't'}}));
    ::close(listener);
}

TEST(WebSocket, InvalidateAllEndsEveryConnection) {
    testing::WebSocketPeer peer;
    Closes closes;
    auto first = WebSocket::system(peer.url(), {1 << 20, 60, 604800}, nullptr, closes.callback());
    auto second = WebSocket::system(peer.url(), {1 << 20, 60, 604800}, nullptr, closes.callback());
    MainLoop::runUntilComplete(first.open());
    MainLoop::runUntilComplete(second.open());
    first.invalidateAll();
    ASSERT_TRUE(peer.waitFor([&] { return closes.all().size() == 2; }));
    for (const auto& close : closes.all()) EXPECT_EQ(close.code, WebSocketCloseCode::abnormalClosure);
}

// The request form: the request's header fields go with the upgrade, its target as given.
TEST(WebSocket, ARequestOpensWithItsHeaderFields) {
    testing::WebSocketPeer peer;
    URLRequest request{peer.url("/socket/websocket?vsn=2.0.0"), {{"X-Device-ID", "d1"}, {"Authorization", "Bearer t"}}, 30};
    auto webSocket = WebSocket::system(request, {1 << 20, 60, 604800}, nullptr, nullptr);
    MainLoop::runUntilComplete(webSocket.open());
    EXPECT_EQ(peer.targets(), std::vector<std::string>{"/socket/websocket?vsn=2.0.0"});
    const auto fields = peer.headerFields(0);
    for (const auto& expected : request.headerFields) {
        EXPECT_NE(std::find(fields.begin(), fields.end(), expected), fields.end()) << expected.first;
    }
    MainLoop::runUntilComplete(webSocket.close(WebSocketCloseCode::normalClosure, std::nullopt));
}

Task<std::size_t> bytesUntilTheEnd(AsyncStream<WebSocketMessage> stream) {
    auto iterator = stream.makeAsyncIterator();
    std::size_t bytes = 0;
    for (;;) {
        auto message = co_await iterator.next();
        if (!message) co_return bytes;
        bytes += message->size();
    }
}

// A reader that falls behind by a whole buffer ends the connection (policyViolation) instead of letting
// the buffer grow; what was buffered is still read, then the end.
TEST(WebSocket, AReaderThatFallsBehindEndsTheConnection) {
    testing::WebSocketPeer peer;
    Closes closes;
    auto webSocket = WebSocket::system(peer.url(), {2 << 20, 60, 604800}, nullptr, closes.callback());
    auto messages = webSocket.messages();
    MainLoop::runUntilComplete(webSocket.open());
    const std::string megabyte(1 << 20, 'm');
    const std::size_t sent = WebSocket::maximumBufferedBytes / megabyte.size() + 4;
    for (std::size_t index = 0; index < sent; ++index) peer.sendText(megabyte);
    ASSERT_TRUE(peer.waitFor([&] { return !closes.all().empty(); }));
    EXPECT_EQ(closes.all(), (std::vector<WebSocketClose>{{WebSocketCloseCode::policyViolation,
                                                           Data{'r', 'e', 'a', 'd', 'e', 'r', ' ', 'f', 'e', 'l', 'l', ' ',
                                                                'b', 'e', 'h', 'i', 'n', 'd'}}}));
    const std::size_t read = MainLoop::runUntilComplete(bytesUntilTheEnd(messages));
    EXPECT_LE(read, WebSocket::maximumBufferedBytes);
    EXPECT_GE(read, WebSocket::maximumBufferedBytes - 2 * megabyte.size());
}

}  // namespace
}  // namespace quoril::WebSocket
