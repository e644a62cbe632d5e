#pragma once

#include "Platform/Error/Error.hpp"
#include "WebSocket/WebSocketCloseCode.hpp"

#include <optional>
#include <string>

namespace quoril::WebSocket {

class WebSocketError : public Error {
public:
    enum class Case {
        closeCodeAndReason,          // opening failed because the connection closed first, or it is closed
        invalidURL,                  // kept for callers' close-code mapping; never raised here
        sendMessageWhileConnecting,  // send before the connection opened
    };

    static WebSocketError closeCodeAndReason(WebSocketCloseCode code, std::optional<Data> reason);
    static WebSocketError invalidURL(std::string url);
    static WebSocketError sendMessageWhileConnecting();

    Case webSocketCase() const noexcept { return case_; }
    WebSocketCloseCode closeCode() const noexcept { return close_.code; }
    const std::optional<Data>& reason() const noexcept { return close_.reason; }
    const std::string& url() const noexcept { return url_; }

    bool operator==(const WebSocketError& other) const noexcept {
        return case_ == other.case_ && close_ == other.close_ && url_ == other.url_;
    }

private:
    WebSocketError(Case errorCase, WebSocketClose close, std::string url);

    Case case_;
    WebSocketClose close_;
    std::string url_;
};

}  // namespace quoril::WebSocket
