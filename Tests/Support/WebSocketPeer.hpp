#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quoril::testing {

// A websocket server on 127.0.0.1 for tests, speaking raw Phoenix frames: it accepts upgrades (or refuses
// them with 403), records every request target and text frame, answers joins, leaves, heartbeats and
// application pushes with an "ok" reply (unless told otherwise), and sends or drops on command.
class WebSocketPeer {
public:
    WebSocketPeer();
    ~WebSocketPeer();
    WebSocketPeer(const WebSocketPeer&) = delete;
    WebSocketPeer& operator=(const WebSocketPeer&) = delete;

    std::string url(const std::string& path = "/socket") const;

    void refuseUpgrades(int count);
    void answerHeartbeats(bool answer);
    // Replies to pushes of this topic and event with the status and response (JSON text) given.
    void setReply(const std::string& topic, const std::string& event, const std::string& status,
                  const std::string& responseJSON);
    // Pushes whose event is this one get no reply at all.
    void ignoreEvent(const std::string& event);
    // Replies carry their refs as decimal texts instead of numbers.
    void replyWithTextRefs(bool text);
    // Sent to every connection the moment its upgrade is accepted, before anything else.
    void greetWith(const std::string& text);
    void sendText(const std::string& text);  // to every open connection
    void dropConnections();                  // closes every connection's TCP socket

    int upgradeRequests() const;
    std::vector<std::string> targets() const;
    // The header fields of an upgrade request, by its number (from 0), as they came.
    std::vector<std::pair<std::string, std::string>> headerFields(std::size_t upgrade) const;
    std::vector<std::string> frames() const;
    // Waits (really) up to ten seconds for the condition; false when it did not come.
    bool waitFor(const std::function<bool()>& condition) const;
    bool waitForFrames(std::size_t count) const;

    struct State;

private:
    void waitUntilAccepted() const;

    std::shared_ptr<State> state_;
};

}  // namespace quoril::testing
