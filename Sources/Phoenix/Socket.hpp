#pragma once

#include "JSON/JSON.hpp"
#include "Phoenix/Channel.hpp"
#include "Phoenix/Message.hpp"
#include "Phoenix/PhoenixSocket.hpp"
#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quoril::Phoenix {

// What the rest of the system holds instead of a Phoenix socket: copies reach the same socket.
struct Socket {
    std::int64_t id = 0;
    std::function<Task<void>()> connect;
    std::function<Task<void>()> disconnect;
    std::function<Task<AnyPublisher<bool, Never>>()> isConnected;
    std::function<Task<Channel>(std::string topic, JSON joinPayload)> channel;
    std::function<Task<void>(std::string topic)> remove;
    std::function<Task<void>()> removeAll;
    std::function<Task<void>(std::string topic, Event event, JSON payload)> send;
    std::function<Task<Message>(std::string topic, Event event, JSON payload)> request;
    std::function<Task<AsyncStream<Message>>()> messages;

    // A new socket (ids 1, 2, 3 ... in the process) whose websockets accept messages up to maxMessageSize
    // bytes. The URL provider is asked again for every connection attempt. The websocket factory is
    // replaceable for tests; by default it opens a system websocket timed on the clock.
    static Socket system(PhoenixSocket::URLProvider url, PhoenixSocket::MessageDecoder decoder,
                         PhoenixSocket::PushEncoder encoder, std::int64_t maxMessageSize,
                         std::shared_ptr<Clock> clock = Clock::continuous());
};

}  // namespace quoril::Phoenix
