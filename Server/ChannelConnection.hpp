#pragma once

#include "JSON/JSON.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quoril::Server {

// The Phoenix channels protocol (version 2 JSON frames: [join_ref, ref, topic, event, payload]) of one
// authenticated socket. Knows nothing of the network: it turns one received text into the frames to send.
class ChannelConnection {
public:
    // A join or an event that needs the storage: answered later, through completeJoin or frame().
    struct Request {
        enum class Kind { join, event };
        Kind kind = Kind::event;
        std::string joinRef;  // JSON text: the join's own join_ref, or the joined channel's reference
        std::string ref;      // JSON text
        std::string topic;
        std::string event;
        JSON payload;
    };

    struct Output {
        std::vector<std::string> frames;
        bool close = false;          // the frame was malformed: close the connection
        std::string closeReason;
        std::optional<Request> request;
    };

    // A received frame of the right form, not yet acted on.
    struct Message {
        std::string joinRef;  // JSON text
        std::string ref;      // JSON text
        std::string topic;
        std::string event;
        JSON payload;

        bool isJoin() const noexcept { return event == "phx_join"; }
        bool isHeartbeat() const noexcept { return topic == "phoenix" && event == "heartbeat"; }
    };
    // The message of a text, or the output that closes the connection when the text is malformed. Changes
    // nothing, so that a socket can look at a frame before its turn to act on it comes.
    static std::variant<Message, Output> decode(std::string_view text);

    // With `routesToStorage`, joins and the events not answered here come back as a Request; without it
    // only the device's own topic can be joined and other events are refused as unknown.
    explicit ChannelConnection(std::string deviceID, bool routesToStorage = false);

    Output receive(std::string_view text);
    Output receive(const Message& message);
    std::size_t joinedTopicCount() const noexcept { return joined_.size(); }
    // The JSON text of a joined topic's reference, or nothing when the topic is not joined.
    std::optional<std::string> joinReference(std::string_view topic) const;
    // Records an allowed join and gives the frames to send: the earlier channel's phx_close, then the reply.
    // The reply carries the response given (an empty object by default).
    std::vector<std::string> completeJoin(const Request& join, const JSON& response = JSON::dictionary());
    // Forgets a topic the server closed and gives its phx_close frame, or nothing when it was not joined.
    std::optional<std::string> closeTopic(std::string_view topic);

    // A frame whose refs are JSON texts written as they stand ("null", "\"7\"", "12"), so that a ref goes
    // back exactly as the client wrote it.
    static std::string frame(std::string_view joinRef, std::string_view ref, std::string_view topic,
                             std::string_view event, const JSON& payload);
    // The same with a payload already encoded, so that one broadcast is encoded once for every socket.
    static std::string encodedFrame(std::string_view joinRef, std::string_view ref, std::string_view topic,
                                    std::string_view event, std::string_view payload);

private:
    void join(std::string_view joinRef, std::string_view ref, const std::string& topic, const JSON& payload,
              Output& output);
    void handleEvent(std::string_view ref, const std::string& topic, const std::string& event, const JSON& payload,
                     Output& output);

    std::string deviceID_;
    bool routesToStorage_;
    std::map<std::string, std::string, std::less<>> joined_;  // topic → the JSON text of its join's reference
};

}  // namespace quoril::Server
