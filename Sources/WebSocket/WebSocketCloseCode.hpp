#pragma once

#include "Platform/Foundation/Data.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quoril::WebSocket {

// The standard close codes plus four of the system's own (4000 and up), which never come from a peer and
// are never written to one.
enum class WebSocketCloseCode : std::int32_t {
    invalid = 0,
    normalClosure = 1000,
    goingAway = 1001,
    protocolError = 1002,
    unsupportedData = 1003,
    noStatusReceived = 1005,
    abnormalClosure = 1006,
    invalidFramePayloadData = 1007,
    policyViolation = 1008,
    messageTooBig = 1009,
    mandatoryExtensionMissing = 1010,
    internalServerError = 1011,
    tlsHandshakeFailure = 1015,
    cancelled = 4000,
    alreadyClosed = 4001,
    timeout = 4002,
    unknown = 4999,
};

// Every case, in declaration order.
const std::array<WebSocketCloseCode, 17>& allCloseCodes() noexcept;
// The case of that raw value; absent for numbers not in the table.
std::optional<WebSocketCloseCode> closeCodeFromRawValue(std::int64_t rawValue) noexcept;
// A code received in a peer's close frame: the standard cases by number, every other number unknown.
WebSocketCloseCode closeCodeFromPeer(std::int64_t code) noexcept;
// The code written in our close frame; absent for the system's own codes, which end the connection
// without a close frame.
std::optional<std::uint16_t> frameCloseCode(WebSocketCloseCode code) noexcept;
// The case name.
std::string description(WebSocketCloseCode code);

// How a connection closed: the code and the peer's or our reason.
struct WebSocketClose {
    WebSocketCloseCode code = WebSocketCloseCode::invalid;
    std::optional<Data> reason;

    bool isNormal() const noexcept { return code == WebSocketCloseCode::normalClosure; }
    bool isCancelled() const noexcept { return code == WebSocketCloseCode::cancelled; }
    // The code's description alone.
    std::string description() const { return WebSocket::description(code); }
    bool operator==(const WebSocketClose&) const = default;
};

}  // namespace quoril::WebSocket
