#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URLRequest.hpp"
#include "WebSocket/WebSocketCloseCode.hpp"
#include "WebSocket/WebSocketMessage.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::WebSocket {

// The wire end of one connection, run on the process's one websocket I/O thread. Events arrive in order
// through the handlers: opened once, then messages, then closed once.
class Transport {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(WebSocketMessage)> received;
        std::function<void(WebSocketClose)> closed;
    };
    using WriteCompletion = std::function<void(std::exception_ptr)>;

    // A connection for a request to a ws:// or wss:// URL, whose header fields go with the opening
    // handshake; an unsupported URL reports closed (abnormalClosure) once started. Handlers are called on
    // the I/O thread.
    static std::shared_ptr<Transport> make(const URLRequest& request, std::int64_t maximumMessageSize,
                                           double handshakeTimeout, Handlers handlers);

    virtual ~Transport() = default;
    virtual void start() = 0;
    // Queues the messages behind every earlier one; they go out one at a time, in order. The completion is
    // called once per message, in that order, on the I/O thread (at once when the connection is over).
    virtual void write(std::vector<WebSocketMessage> messages, WriteCompletion completion) = 0;
    // Sends a close frame with the code and reason, or, without a code, drops the connection at once.
    virtual void close(std::optional<std::uint16_t> code, std::optional<Data> reason) = 0;
};

}  // namespace quoril::WebSocket
