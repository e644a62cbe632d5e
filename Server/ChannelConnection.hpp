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

    static std::string frame(const JSON& joinRef, const JSON& ref, std::string_view topic, std::string_view event,
                             JSON payload);

private:
    void join(const JSON& joinRef, const JSON& ref, const std::string& topic, Output& output);
    void handleEvent(const JSON& ref, const std::string& topic, const std::string& event, Output& output);

    std::string deviceID_;
    std::map<std::string, JSON, std::less<>> joined_;  // topic → the join_ref it was joined with
};

}  // namespace quoril::Server
