#pragma once

#include "JSON/JSON.hpp"
#include "Phoenix/Event.hpp"
#include "Phoenix/Ref.hpp"
#include "Platform/Error/Error.hpp"
#include "WebSocket/WebSocketMessage.hpp"

#include <optional>
#include <string>

namespace quoril::Phoenix {

// A received frame of the Phoenix channels protocol, version 2: [join_ref, ref, topic, event, payload].
struct Message {
    // Valid JSON that is not a frame.
    class DecodingError : public Error {
    public:
        enum class Case {
            invalidType,          // not an array: the text describes the value
            missingValue,         // fewer than five elements, or topic/event not a string
            invalidTypeForValue,  // the payload is not an object: key "payload", the value's description
        };
        DecodingError(Case errorCase, std::string text, std::string value = {});
        Case decodingCase() const noexcept { return case_; }
        const std::string& text() const noexcept { return text_; }
        const std::string& value() const noexcept { return value_; }

    private:
        Case case_;
        std::string text_;
        std::string value_;
    };

    struct Reply {
        bool isOk = false;
        JSON response;
    };

    std::optional<Ref> joinRef;
    std::optional<Ref> ref;
    std::string topic;
    Event event = Event::custom("");
    JSON payload;

    // Decodes one websocket message (text or binary, both JSON text). Throws JSON::Error for text that is
    // not JSON (a top-level scalar included), DecodingError for JSON that is not a frame, and
    // PhoenixError(couldNotDecodeMessage) for a text message that is not valid UTF-8.
    static Message decode(const WebSocket::WebSocketMessage& message);
    // Reads a frame reference: a non-negative integral number, or a decimal text that fits 64 bits.
    static std::optional<Ref> decodeRef(const JSON* element);

    // The status and response of a reply; throws PhoenixError(invalidReply) for anything that is not a
    // phx_reply with a ref and a string status.
    Reply reply() const;
    // For a reply with status "error": its response's "error" member, or an empty object.
    std::optional<JSON> errorPayload() const;
    bool isPhoenixError() const { return event.stringValue() == "phx_error"; }
    // [topic, event, Optional(joinRef), Optional(ref)] for logs.
    std::string description() const;

    bool operator==(const Message&) const = default;
};

}  // namespace quoril::Phoenix
