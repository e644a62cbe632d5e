#include "Phoenix/Message.hpp"

#include "Phoenix/PhoenixError.hpp"

#include <charconv>
#include <cmath>

namespace quoril::Phoenix {
namespace {

constexpr double twoTo64 = 18446744073709551616.0;

std::optional<Ref> refFromText(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return Ref(value);
}

std::string optionalDescription(const std::optional<Ref>& ref) {
    return ref ? "Optional(" + ref->description() + ")" : "nil";
}

std::string describe(const JSON* value) {
    return value ? "Optional(" + value->description() + ")" : "nil";
}

}  // namespace

Message::DecodingError::DecodingError(Case errorCase, std::string text, std::string value)
    : Error("Phoenix.Message.DecodingError", static_cast<std::int64_t>(errorCase),
            errorCase == Case::invalidType    ? "invalidType"
            : errorCase == Case::missingValue ? "missingValue"
                                              : "invalidTypeForValue"),
      case_(errorCase),
      text_(std::move(text)),
      value_(std::move(value)) {}

std::optional<Ref> Message::decodeRef(const JSON* element) {
    if (!element) return std::nullopt;
    if (const auto number = element->doubleValue()) {
        // Exactly an unsigned 64-bit integer: integral, not negative, below 2^64.
        if (!(*number >= 0 && *number < twoTo64) || std::trunc(*number) != *number) return std::nullopt;
        return Ref(static_cast<std::uint64_t>(*number));
    }
    if (const auto* text = element->stringValue()) return refFromText(*text);
    return std::nullopt;
}

Message Message::decode(const WebSocket::WebSocketMessage& message) {
    std::string_view bytes;
    if (const auto* text = message.textValue()) {
        if (!WebSocket::WebSocketMessage::isValidUTF8(*text)) throw PhoenixError::couldNotDecodeMessage();
        bytes = *text;
    } else {
        const auto& data = *message.dataValue();
        bytes = std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
    }
    const JSON parsed = JSON::decode(bytes);
    if (!parsed.isArray() && !parsed.isObject())
        throw JSON::Error(JSON::Error::Case::dataCorrupted, "The JSON text is not an array or object.");
    const auto* elements = parsed.arrayValue();
    if (!elements) throw DecodingError(DecodingError::Case::invalidType, parsed.description());
    if (elements->size() < 5) throw DecodingError(DecodingError::Case::missingValue, "expected 5 message elements");
    const auto* topic = (*elements)[2].stringValue();
    if (!topic) throw DecodingError(DecodingError::Case::missingValue, "topic");
    const auto* event = (*elements)[3].stringValue();
    if (!event) throw DecodingError(DecodingError::Case::missingValue, "event");
    const auto& payload = (*elements)[4];
    if (!payload.isObject())
        throw DecodingError(DecodingError::Case::invalidTypeForValue, "payload", describe(&payload));
    return Message{decodeRef(&(*elements)[0]), decodeRef(&(*elements)[1]), *topic, Event(*event), payload};
}

Message::Reply Message::reply() const {
    if (event != Event::reply() || !ref) throw PhoenixError::invalidReply();
    const auto* status = payload.stringValue("status");
    if (!status) throw PhoenixError::invalidReply();
    const auto* response = payload.find("response");
    return Reply{*status == "ok", response ? *response : JSON::dictionary()};
}

std::optional<JSON> Message::errorPayload() const {
    if (event != Event::reply()) return std::nullopt;
    const auto* status = payload.stringValue("status");
    if (!status || *status != "error") return std::nullopt;
    const auto* response = payload.find("response");
    if (response) {
        if (const auto* error = response->find("error")) return *error;
    }
    return JSON::dictionary();
}

std::string Message::description() const {
    return "[" + topic + ", " + event.description() + ", " + optionalDescription(joinRef) + ", " +
           optionalDescription(ref) + "]";
}

}  // namespace quoril::Phoenix
