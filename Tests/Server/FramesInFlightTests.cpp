#include "Server/ActivityLogs.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Server/ServerTestSupport.hpp"
#include "Server/SpaceEvents.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using testing::TestDevice;

const std::string secret = "s3cret";

std::string identifier(std::uint8_t seed) {
    return base64URLEncodedString(Data(16, seed));
}

// One frame as the server sent it.
struct Received {
    std::string ref;
    std::string topic;
    std::string event;
    std::string status;  // of a reply
    std::string reason;  // of a refused reply
};

// The server with its activity logs over a real SQLite file, and one verified device's socket.
class FramesInFlight : public ::testing::Test {
protected:
    FramesInFlight() {
        auto now = [] { return Date(std::chrono::seconds(1'700'000'000)); };
        events = std::make_unique<SpaceEvents>(storage, sync, spaces, now);
        logs = std::make_unique<ActivityLogs>(storage, sync, now);
        logs->setSpaceEvents(events.get());
        HTTPAnswer challenge = registry.registerDevice(device.registerBody());
        EXPECT_EQ(challenge.status, 201u);
        EXPECT_EQ(registry
                      .answerChallenge(device.answerBody(*challenge.body.stringValue("id"),
                                                         *challenge.body.stringValue("encrypted_data")))
                      .status,
                  201u);
        server = std::make_unique<HTTPServer>(HTTPServer::Options{}, registry, logs.get());
        server->start();
        beast::get_lowest_layer(socket).connect({asio::ip::make_address("127.0.0.1"), server->port()});
        Data random(8);
        randombytes_buf(random.data(), random.size());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        socket.handshake("127.0.0.1", "/socket/websocket?device_id=" + device.id + "&shared_secret=" + secret +
                                          "&connect_nonce=" + device.nonce(seconds, random) + "&vsn=2.0.0");
    }
    ~FramesInFlight() override { server->stop(); }

    static std::string frame(const std::string& joinRef, const std::string& ref, const std::string& topic,
                             const std::string& event, JSON payload) {
        return JSON::array({joinRef == "null" ? JSON() : JSON(joinRef), JSON(ref), JSON(topic), JSON(event),
                            std::move(payload)})
            .encode();
    }

    // Reads until `done` holds of what came, the socket closes, or ten seconds pass.
    std::vector<Received> readUntil(const std::function<bool(const std::vector<Received>&)>& done) {
        std::vector<Received> frames;
        beast::flat_buffer buffer;
        std::function<void()> next = [&] {
            if (done(frames)) return;
            socket.async_read(buffer, [&](beast::error_code error, std::size_t) {
                if (error) {
                    closedWith = error;
                    return;
                }
                JSON message = JSON::decode(beast::buffers_to_string(buffer.data()));
                buffer.consume(buffer.size());
                Received received;
                if (const auto* ref = message.element(1)->stringValue()) received.ref = *ref;
                received.topic = *message.element(2)->stringValue();
                received.event = *message.element(3)->stringValue();
                const JSON& payload = *message.element(4);
                if (const auto* status = payload.stringValue("status")) received.status = *status;
                if (const auto* response = payload.find("response"); response && response->stringValue("reason")) {
                    received.reason = *response->stringValue("reason");
                }
                frames.push_back(std::move(received));
                next();
            });
        };
        next();
        context.restart();
        context.run_for(std::chrono::seconds(10));
        return frames;
    }

    // Sends one frame and reads until its reply.
    Received request(const std::string& topic, const std::string& event, JSON payload) {
        const std::string ref = "r" + std::to_string(++refs);
        socket.write(asio::buffer(frame("1", ref, topic, event, std::move(payload))));
        auto frames = readUntil([&](const auto& got) { return !got.empty() && got.back().ref == ref; });
        EXPECT_FALSE(frames.empty());
        return frames.empty() ? Received{} : frames.back();
    }

    // A timeline made by the device, joined on its socket; its topic.
    std::string joinedTimeline() {
        EXPECT_EQ(request("devices:" + device.id, "phx_join", JSON::dictionary()).status, "ok");
        JSON payload = JSON::dictionary(
            {{"timeline", JSON::dictionary({{"id", JSON(identifier(10))}})},
             {"space", JSON::dictionary({{"id", JSON(spaceID)}, {"name", JSON("Trips")}, {"theme", JSON("blue")}})},
             {"public_key", JSON::dictionary({{"id", JSON(identifier(12))}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
             {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifier(13))},
                                                         {"public_key_id", JSON(identifier(12))},
                                                         {"encrypted_data", JSON("BBBB")}})}});
        EXPECT_EQ(request("devices:" + device.id, "create_timeline", std::move(payload)).status, "ok");
        const std::string topic = "timelines:" + identifier(10);
        EXPECT_EQ(request(topic, "phx_join", JSON::dictionary()).status, "ok");
        return topic;
    }

    // An update that the storage accepts only right after the one of the generation before.
    std::string updateSpace(const std::string& ref, const std::string& topic, std::int64_t generation) const {
        return frame("1", ref, topic, "update_space",
                     JSON::dictionary({{"id", JSON(spaceID)},
                                       {"generation", JSON(generation)},
                                       {"name", JSON("Name " + std::to_string(generation))},
                                       {"theme", JSON("red")}}));
    }

    static std::vector<Received> replies(const std::vector<Received>& frames) {
        std::vector<Received> result;
        for (const auto& received : frames) {
            if (received.event == "phx_reply") result.push_back(received);
        }
        return result;
    }

    quoril::testing::TemporaryDirectory folder;
    SQLiteServerStorage storage{(folder.path() / "server.db").string()};
    SQLiteSyncStorage sync{storage};
    SQLiteSpaceStorage spaces{storage};
    std::unique_ptr<SpaceEvents> events;
    std::unique_ptr<ActivityLogs> logs;
    DeviceRegistry registry{storage, {secret, 300, 600, {}}};
    TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    const std::string spaceID = identifier(11);
    std::unique_ptr<HTTPServer> server;
    asio::io_context context;
    websocket::stream<beast::tcp_stream> socket{context};
    std::optional<beast::error_code> closedWith;
    int refs = 0;
};

// Frames sent in one burst, more than the socket reads ahead: every reply comes in the order of the frames,
// each update applied in that order (a generation accepted only after the one before), a heartbeat and a join
// answered after the updates before them, the events after the join acted on once it is done, and a malformed
// frame closing the socket only after every earlier frame's reply.
TEST_F(FramesInFlight, RepliesKeepTheFramesOrderAndAJoinIsAnsweredAfterTheEventsBeforeIt) {
    const std::string timeline = joinedTimeline();
    const std::string own = "devices:" + device.id;
    std::vector<std::string> burst;
    std::vector<std::string> expected;
    for (int generation = 1; generation <= 40; ++generation) {
        expected.push_back("u" + std::to_string(generation));
        burst.push_back(updateSpace(expected.back(), timeline, generation));
    }
    burst.push_back(frame("null", "hb", "phoenix", "heartbeat", JSON::dictionary()));
    expected.push_back("hb");
    burst.push_back(frame("7", "rejoin", own, "phx_join", JSON::dictionary()));
    expected.push_back("rejoin");
    for (int generation = 41; generation <= 45; ++generation) {
        expected.push_back("u" + std::to_string(generation));
        burst.push_back(updateSpace(expected.back(), timeline, generation));
    }
    burst.push_back(R"(["1","bad"])");
    for (const auto& text : burst) socket.write(asio::buffer(text));

    auto frames = readUntil([](const auto&) { return false; });
    ASSERT_TRUE(closedWith);
    EXPECT_EQ(*closedWith, websocket::error::closed) << closedWith->message();
    EXPECT_EQ(socket.reason().code, websocket::close_code::policy_error);
    std::vector<std::string> refsInOrder;
    for (const auto& reply : replies(frames)) {
        refsInOrder.push_back(reply.ref);
        EXPECT_EQ(reply.status, "ok") << reply.ref << ": " << reply.reason;
    }
    EXPECT_EQ(refsInOrder, expected);
    // The earlier channel of the joined-again topic is closed before the new join's reply.
    auto closed = std::find_if(frames.begin(), frames.end(), [&](const auto& received) {
        return received.event == "phx_close" && received.topic == own;
    });
    auto rejoined = std::find_if(frames.begin(), frames.end(), [](const auto& received) {
        return received.ref == "rejoin";
    });
    EXPECT_LT(closed, rejoined);
    // Every update was broadcast to the socket too; only the last one's may come after the close.
    std::size_t activities = 0;
    for (const auto& received : frames) activities += received.event == "activity" && received.topic == timeline;
    EXPECT_GE(activities, 44u);
    EXPECT_LE(activities, 45u);
}

// Events read before their topic closes: the event that closes it (deleting the timeline) is answered, and the
// events for the topic after it answer "unmatched topic", whether they were with the storage already or waited
// behind a join, as well as those read once the close has come. The topic's close comes before their replies.
TEST_F(FramesInFlight, EventsForATopicClosedMeanwhileAnswerUnmatchedTopic) {
    const std::string timeline = joinedTimeline();
    const std::string own = "devices:" + device.id;
    struct Case {
        std::string ref;
        std::string status;
        std::string reason;
    };
    std::vector<std::string> burst = {updateSpace("u1", timeline, 1),
                                      frame("1", "delete", timeline, "delete_timeline", JSON::dictionary()),
                                      updateSpace("inflight1", timeline, 2), updateSpace("inflight2", timeline, 2),
                                      frame("7", "rejoin", own, "phx_join", JSON::dictionary()),
                                      updateSpace("waited", timeline, 2)};
    const std::vector<Case> cases = {{"u1", "ok", ""},
                                     {"delete", "ok", ""},
                                     {"inflight1", "error", "unmatched topic"},
                                     {"inflight2", "error", "unmatched topic"},
                                     {"rejoin", "ok", ""},
                                     {"waited", "error", "unmatched topic"}};
    for (const auto& text : burst) socket.write(asio::buffer(text));
    auto frames = readUntil([](const auto& got) { return !got.empty() && got.back().ref == "waited"; });

    auto got = replies(frames);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].ref);
        EXPECT_EQ(got[index].ref, cases[index].ref);
        EXPECT_EQ(got[index].status, cases[index].status);
        EXPECT_EQ(got[index].reason, cases[index].reason);
    }
    auto closed = std::find_if(frames.begin(), frames.end(), [&](const auto& received) {
        return received.event == "phx_close" && received.topic == timeline;
    });
    ASSERT_NE(closed, frames.end());
    auto waited = std::find_if(frames.begin(), frames.end(), [](const auto& received) { return received.ref == "waited"; });
    EXPECT_LT(closed, waited);
}

// A leave after events still with the storage is answered after them, and after the broadcasts of their commits
// to this socket: nothing of the topic comes after the leave's reply, and an event after the leave is unmatched.
TEST_F(FramesInFlight, ALeaveComesAfterTheBroadcastsOfTheEventsBeforeIt) {
    const std::string timeline = joinedTimeline();
    std::vector<std::string> expected;
    for (int generation = 1; generation <= 10; ++generation) {
        expected.push_back("u" + std::to_string(generation));
        socket.write(asio::buffer(updateSpace(expected.back(), timeline, generation)));
    }
    socket.write(asio::buffer(frame("1", "leave", timeline, "phx_leave", JSON::dictionary())));
    socket.write(asio::buffer(updateSpace("after", timeline, 11)));
    auto frames = readUntil([](const auto& got) { return !got.empty() && got.back().ref == "after"; });

    std::vector<std::string> refsInOrder;
    for (const auto& reply : replies(frames)) refsInOrder.push_back(reply.ref);
    expected.push_back("leave");
    expected.push_back("after");
    EXPECT_EQ(refsInOrder, expected);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().reason, "unmatched topic");
    auto left = std::find_if(frames.begin(), frames.end(), [](const auto& received) { return received.ref == "leave"; });
    EXPECT_EQ(std::count_if(frames.begin(), left, [&](const auto& received) {
                  return received.event == "activity" && received.topic == timeline;
              }),
              10);
    EXPECT_EQ(std::count_if(left, frames.end(), [&](const auto& received) { return received.topic == timeline && received.event == "activity"; }), 0);
}

}  // namespace
}  // namespace quoril::Server
