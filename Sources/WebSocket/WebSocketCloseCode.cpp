#include "WebSocket/WebSocketCloseCode.hpp"

namespace quoril::WebSocket {
namespace {

struct Entry {
    WebSocketCloseCode code;
    const char* name;
};

constexpr std::array<Entry, 17> entries = {{
    {WebSocketCloseCode::invalid, "invalid"},
    {WebSocketCloseCode::normalClosure, "normalClosure"},
    {WebSocketCloseCode::goingAway, "goingAway"},
    {WebSocketCloseCode::protocolError, "protocolError"},
    {WebSocketCloseCode::unsupportedData, "unsupportedData"},
    {WebSocketCloseCode::noStatusReceived, "noStatusReceived"},
    {WebSocketCloseCode::abnormalClosure, "abnormalClosure"},
    {WebSocketCloseCode::invalidFramePayloadData, "invalidFramePayloadData"},
    {WebSocketCloseCode::policyViolation, "policyViolation"},
    {WebSocketCloseCode::messageTooBig, "messageTooBig"},
    {WebSocketCloseCode::mandatoryExtensionMissing, "mandatoryExtensionMissing"},
    {WebSocketCloseCode::internalServerError, "internalServerError"},
    {WebSocketCloseCode::tlsHandshakeFailure, "tlsHandshakeFailure"},
    {WebSocketCloseCode::cancelled, "cancelled"},
    {WebSocketCloseCode::alreadyClosed, "alreadyClosed"},
    {WebSocketCloseCode::timeout, "timeout"},
    {WebSocketCloseCode::unknown, "unknown"},
}};

bool isOwn(WebSocketCloseCode code) {
    return static_cast<std::int32_t>(code) >= 4000;
}

}  // namespace

const std::array<WebSocketCloseCode, 17>& allCloseCodes() noexcept {
    static const auto codes = [] {
        std::array<WebSocketCloseCode, 17> all{};
        for (std::size_t index = 0; index < entries.size(); ++index) all[index] = entries[index].code;
        return all;
    }();
    return codes;
}

std::optional<WebSocketCloseCode> closeCodeFromRawValue(std::int64_t rawValue) noexcept {
    for (const auto& entry : entries) {
        if (static_cast<std::int64_t>(entry.code) == rawValue) return entry.code;
    }
    return std::nullopt;
}

WebSocketCloseCode closeCodeFromPeer(std::int64_t code) noexcept {
    const auto known = closeCodeFromRawValue(code);
    if (!known || isOwn(*known)) return WebSocketCloseCode::unknown;
    return *known;
}

std::optional<std::uint16_t> frameCloseCode(WebSocketCloseCode code) noexcept {
    if (isOwn(code)) return std::nullopt;
    return static_cast<std::uint16_t>(code);
}

std::string description(WebSocketCloseCode code) {
    for (const auto& entry : entries) {
        if (entry.code == code) return entry.name;
    }
    return "unknown";
}

}  // namespace quoril::WebSocket
