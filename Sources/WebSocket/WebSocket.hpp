#pragma once

#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/Clock.hpp"
#include "Platform/Foundation/URLRequest.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"
#include "WebSocket/WebSocketCloseCode.hpp"
#include "WebSocket/WebSocketError.hpp"
#include "WebSocket/WebSocketMessage.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::WebSocket {

struct WebSocketOptions {
    std::int64_t maximumMessageSize = 0;    // bytes; larger incoming messages end the connection
    double timeoutIntervalForRequest = 0;   // seconds to open, and the default to close
    double timeoutIntervalForResource = 0;  // seconds; the longest a connection may idle
    bool operator==(const WebSocketOptions&) const = default;
};

// One websocket connection, as a record of operations; copies drive the same connection, which lives as
// long as any copy.
struct WebSocket {
    using OnOpen = std::function<void()>;
    using OnClose = std::function<void(WebSocketClose)>;

    std::int64_t id = 0;
    OnOpen onOpen;
    OnClose onClose;
    // Waits until the connection is open.
    std::function<Task<void>()> open;
    // Closes with the code and waits for it (at most the time-out, else the request time-out).
    std::function<Task<void>(WebSocketCloseCode, std::optional<double>)> close;
    // Ends every connection of the process.
    std::function<void()> invalidateAll;
    std::function<Task<void>(WebSocketMessage)> send;
    // Sends the messages in order, behind every message sent before, without waiting: `written` is called
    // once per message, in that order, from any thread, as send would return (null) or fail (the error).
    // A sender keeps many messages on the wire this way instead of one at a time.
    std::function<void(std::vector<WebSocketMessage>, std::function<void(std::exception_ptr)> written)> write;
    // The incoming messages, in order; finishes when the connection closes.
    std::function<AnyPublisher<WebSocketMessage, Never>()> messagesPublisher;
    // Called, from any thread, when the reader of messages() has fallen behind by a whole buffer: the
    // system connection closes itself with policyViolation. Holds the connection weakly.
    std::function<void()> readerFellBehind;

    // The incoming messages as a stream whose buffer holds up to maximumBufferedBytes of messages not yet
    // read; the message that would go beyond is dropped and readerFellBehind is called.
    AsyncStream<WebSocketMessage> messages() const;
    static constexpr std::size_t maximumBufferedBytes = 16 << 20;

    // Starts connecting to a ws:// or wss:// URL and returns at once: a request for the URL with a time-out
    // of 60 s and no header fields of its own. The open time-out runs on the clock. The URL's query is
    // never logged or put into an error text: it may carry secrets.
    static WebSocket system(const std::string& url, WebSocketOptions options, OnOpen onOpen, OnClose onClose,
                            std::shared_ptr<Clock> clock = Clock::continuous());
    // The same with a ready request, used as given: its header fields go with the opening handshake, and
    // its time-out bounds the opening beside the options' request time-out.
    static WebSocket system(const URLRequest& request, WebSocketOptions options, OnOpen onOpen, OnClose onClose,
                            std::shared_ptr<Clock> clock = Clock::continuous());
};

}  // namespace quoril::WebSocket

template <>
struct std::hash<quoril::WebSocket::WebSocketOptions> {
    std::size_t operator()(const quoril::WebSocket::WebSocketOptions& options) const noexcept {
        return std::hash<std::int64_t>()(options.maximumMessageSize) ^
               (std::hash<double>()(options.timeoutIntervalForRequest) << 1) ^
               (std::hash<double>()(options.timeoutIntervalForResource) << 2);
    }
};
