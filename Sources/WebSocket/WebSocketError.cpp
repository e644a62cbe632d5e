#include "WebSocket/WebSocketError.hpp"

namespace quoril::WebSocket {
namespace {

const char* nameOf(WebSocketError::Case errorCase) {
    switch (errorCase) {
    case WebSocketError::Case::closeCodeAndReason: return "closeCodeAndReason";
    case WebSocketError::Case::invalidURL: return "invalidURL";
    case WebSocketError::Case::sendMessageWhileConnecting: return "sendMessageWhileConnecting";
    }
    return "unknown";
}

}  // namespace

WebSocketError::WebSocketError(Case errorCase, WebSocketClose close, std::string url)
    : Error("WebSocket.WebSocketError", static_cast<std::int64_t>(errorCase), nameOf(errorCase)),
      case_(errorCase),
      close_(std::move(close)),
      url_(std::move(url)) {}

WebSocketError WebSocketError::closeCodeAndReason(WebSocketCloseCode code, std::optional<Data> reason) {
    return WebSocketError(Case::closeCodeAndReason, WebSocketClose{code, std::move(reason)}, {});
}

WebSocketError WebSocketError::invalidURL(std::string url) {
    return WebSocketError(Case::invalidURL, {}, std::move(url));
}

WebSocketError WebSocketError::sendMessageWhileConnecting() {
    return WebSocketError(Case::sendMessageWhileConnecting, {}, {});
}

}  // namespace quoril::WebSocket
