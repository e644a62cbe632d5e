#include "PhoenixClient/PhoenixClient.hpp"

#include "AsyncExtensions/MainTasks.hpp"
#include "Phoenix/PhoenixError.hpp"
#include "Platform/Async/VirtualClock.hpp"
#include "Platform/Log/Logger.hpp"
#include "Support/WebSocketPeer.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quoril::PhoenixClient {
namespace {

using namespace std::chrono_literals;
using Phoenix::PhoenixError;

template <typename T>
std::string outcome(Task<T> task) {
    return testing::describe(MainLoop::runUntilComplete(detail::resultOf(std::move(task))));
}

TEST(PhoenixClient, RefusesOperationsWhileSignedOut) {
    auto client = PhoenixClient::production();
    EXPECT_EQ(outcome(client->connect()), "signedOut");
    EXPECT_EQ(outcome(client->channel("t", JSON::dictionary())), "signedOut");
    EXPECT_EQ(outcome(client->send("t", "x", JSON::dictionary())), "signedOut");
    EXPECT_EQ(outcome(client->request("t", "x", JSON::dictionary())), "signedOut");
    EXPECT_EQ(outcome(client->messages()), "signedOut");
    EXPECT_EQ(outcome(client->isConnectedPublisher()), "signedOut");
    EXPECT_EQ(outcome(client->isConnected(1)), "signedOut");
    EXPECT_EQ(outcome(client->disconnect()), "no value");
    EXPECT_EQ(outcome(client->remove("t")), "no value");
    EXPECT_EQ(outcome(client->signOut()), "no value");
}

TEST(PhoenixClient, EveryAttemptCarriesTheQueryWithAFreshNonceAndNoLogShowsTheSecret) {
    LogCapture log;
    Logger::setDebugLogging(true);  // private values shown: the secret must still appear nowhere
    testing::WebSocketPeer peer;
    peer.refuseUpgrades(1);
    auto clock = std::make_shared<VirtualClock>();
    auto client = PhoenixClient::production(clock);
    std::atomic<int> nonces{0};
    const auto device = Identifier::fromBase64URLEncoded("AAECAw");
    client->signIn(device, peer.url("/socket?x=1"), "S3CRET+/=", [&] { return "nonce" + std::to_string(++nonces); });
    client->signIn(Identifier::fromBase64URLEncoded("BBBB"), peer.url("/other"), "other", [] { return "z"; });
    auto connecting = startDetachedTask([client] { return client->connect(); });
    // The first socket's open time-out is pending too: wait for the back-off sleep itself, the earliest timer.
    ASSERT_TRUE(peer.waitFor([&] {
        return peer.upgradeRequests() == 1 && clock->nextDeadline() == clock->now() + std::chrono::milliseconds(10);
    }));
    clock->advance(10ms);
    MainLoop::runUntilComplete(valueOf(connecting));
    MainLoop::runUntilComplete(client->isConnected(1));
    const auto targets = peer.targets();
    ASSERT_EQ(targets.size(), 2u);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto url = "ws://h" + targets[attempt];
        EXPECT_EQ(targets[attempt].rfind("/socket/websocket?x=1&", 0), 0u) << targets[attempt];
        EXPECT_EQ(valueForQuery(url, "device_id"), "AAECAw");
        EXPECT_EQ(valueForQuery(url, "shared_secret"), "S3CRET+/=");
        EXPECT_EQ(valueForQuery(url, "connect_nonce"), "nonce" + std::to_string(attempt + 1));
        EXPECT_EQ(valueForQuery(url, "version"), "2");
        EXPECT_EQ(valueForQuery(url, "vsn"), "2.0.0");
    }
    MainLoop::runUntilComplete(client->signOut());
    Logger::setDebugLogging(false);
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("S3CRET"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("nonce"), std::string::npos) << record.message;
    }
}

TEST(PhoenixClient, IsConnectedTimesOutOrEndsWithTheSignOut) {
    testing::WebSocketPeer peer;
    auto clock = std::make_shared<VirtualClock>();
    auto client = PhoenixClient::production(clock);
    client->signIn(Identifier::fromBase64URLEncoded("AAAA"), peer.url(), "s", [] { return "n"; });
    auto waiting = startDetachedTask([client] { return client->isConnected(3); });
    ASSERT_TRUE(clock->waitForPending(1));
    clock->advance(3s);
    EXPECT_EQ(testing::outcomeOf(waiting), "timedOut");

    auto cut = startDetachedTask([client] { return client->isConnected(3); });
    ASSERT_TRUE(clock->waitForPending(1));
    MainLoop::runUntilComplete(client->signOut());
    EXPECT_EQ(testing::outcomeOf(cut), "cancelled");
}

TEST(PhoenixClient, ErrorTestsReadTheNumericCodeOfARefusal) {
    const auto refusal = [](JSON response) {
        return std::make_exception_ptr(PhoenixError::channelErrorWithResponse("t", "e", std::move(response)));
    };
    const std::vector<bool (*)(const std::exception_ptr&) noexcept> tests = {
        isForbiddenError, isNotFoundError, isConflictError, isGoneError, isIncorrectGenerationError, isDuplicateError};
    const std::vector<std::int64_t> codes = {403, 404, 409, 410, 422, 1000};
    for (std::size_t index = 0; index < tests.size(); ++index) {
        for (std::size_t other = 0; other < codes.size(); ++other) {
            EXPECT_EQ(tests[index](refusal(JSON::dictionary({{"code", codes[other]}}))), index == other);
        }
        EXPECT_FALSE(tests[index](refusal(JSON::dictionary({{"code", std::to_string(codes[index])}}))));
        EXPECT_FALSE(tests[index](refusal(JSON::dictionary())));
        EXPECT_FALSE(tests[index](std::make_exception_ptr(PhoenixClient::Error())));
        EXPECT_FALSE(tests[index](std::make_exception_ptr(PhoenixError::channelError())));
    }
}

TEST(PhoenixClient, URLHelpers) {
    EXPECT_EQ(valueForQuery("ws://h/p?a=1&a=2", "a"), "1");
    EXPECT_EQ(valueForQuery("ws://h/p?a", "a"), std::nullopt);
    EXPECT_EQ(valueForQuery("ws://h/p", "a"), std::nullopt);
    EXPECT_EQ(pathComponents("https://h/one/two/"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(addQueryItems("ws://h/socket?a=1", {{"b", "x y"}}), "ws://h/socket?a=1&b=x+y");
}

}  // namespace
}  // namespace quoril::PhoenixClient
