#pragma once

#include "Platform/Foundation/Data.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::WebSocket {

// One websocket message: text or binary data.
class WebSocketMessage {
public:
    static WebSocketMessage text(std::string text) { return WebSocketMessage(std::move(text)); }
    static WebSocketMessage data(Data bytes) { return WebSocketMessage(std::move(bytes)); }

    bool isText() const noexcept { return std::holds_alternative<std::string>(payload_); }
    const std::string* textValue() const noexcept { return std::get_if<std::string>(&payload_); }
    const Data* dataValue() const noexcept { return std::get_if<Data>(&payload_); }
    // Bytes of text or data.
    std::size_t size() const noexcept {
        return std::visit([](const auto& payload) { return payload.size(); }, payload_);
    }

    // The text, or the data read as UTF-8 (absent when it is not valid UTF-8).
    std::optional<std::string> stringValue() const;
    // For logs: the text, or the first 100 bytes of data with invalid UTF-8 shown as U+FFFD.
    std::string description() const;

    static bool isValidUTF8(std::string_view bytes) noexcept;

    bool operator==(const WebSocketMessage&) const = default;
    std::size_t hash() const noexcept;

private:
    explicit WebSocketMessage(std::string text) : payload_(std::move(text)) {}
    explicit WebSocketMessage(Data bytes) : payload_(std::move(bytes)) {}

    std::variant<Data, std::string> payload_;
};

}  // namespace quoril::WebSocket

template <>
struct std::hash<quoril::WebSocket::WebSocketMessage> {
    std::size_t operator()(const quoril::WebSocket::WebSocketMessage& message) const noexcept {
        return message.hash();
    }
};
