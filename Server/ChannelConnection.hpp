#pragma once

#include "JSON/JSON.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Server {

// The Phoenix channels protocol (version 2 JSON frames: [join_ref, ref, topic, event, payload]) of one
// authenticated socket. Knows nothing of the network: it turns one received text into the frames to send.
class ChannelConnection {
public:
    struct Output {
        std::vector<std::string> frames;
        bool close = false;          // the frame was malformed: close the connection
        std::string closeReason;
    };

    explicit ChannelConnection(std::string deviceID);

    Output receive(std::string_view text);
    std::size_t joinedTopicCount() const noexcept { return joined_.size(); }

    // A frame whose refs are JSON texts written as they stand ("null", "\"7\"", "12"), so that a ref goes
    // back exactly as the client wrote it.
    static std::string frame(std::string_view joinRef, std::string_view ref, std::string_view topic,
                             std::string_view event, const JSON& payload);

private:
    void join(std::string_view joinRef, std::string_view ref, const std::string& topic, Output& output);
    void handleEvent(std::string_view ref, const std::string& topic, const std::string& event, Output& output);

    std::string deviceID_;
    std::map<std::string, std::string, std::less<>> joined_;  // topic → the JSON text of its join's reference
};

}  // namespace quoril::Server
