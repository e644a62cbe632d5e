#pragma once

#include "JSON/JSON.hpp"
#include "Phoenix/Message.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Task.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quoril::Phoenix {

class PhoenixChannel;

// The operations on one topic that callers outside the transport hold.
struct Channel {
    std::string topic;
    // Marks the channel ready to join, then joins; the join reply's response.
    std::function<Task<JSON>()> join;
    std::function<Task<void>()> leave;
    // Writes one push of the named event; done once written.
    std::function<Task<void>(std::string event, JSON payload)> send;
    // Writes one push and returns its reply's response.
    std::function<Task<JSON>(std::string event, JSON payload)> request;
    // A new stream of the channel's messages from now on.
    std::function<AsyncStream<Message>()> messages;

    const std::string& id() const noexcept { return topic; }

    static Channel over(std::shared_ptr<PhoenixChannel> channel);
};

}  // namespace quoril::Phoenix
