#include "WebSocket/WebSocketMessage.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <functional>

namespace quoril::WebSocket {
namespace {

// The bytes as UTF-8 text; each ill-formed sequence becomes U+FFFD.
std::string replacingInvalidUTF8(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    text.reserve(size);
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(size);
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 character = 0;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0) {
            text += "\xEF\xBF\xBD";
        } else {
            text.append(reinterpret_cast<const char*>(bytes) + start, static_cast<std::size_t>(offset - start));
        }
    }
    return text;
}

}  // namespace

bool WebSocketMessage::isValidUTF8(std::string_view bytes) noexcept {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 character = 0;
        U8_NEXT(data, offset, length, character);
        if (character < 0) return false;
    }
    return true;
}

std::optional<std::string> WebSocketMessage::stringValue() const {
    if (const auto* text = textValue()) return *text;
    const auto& bytes = std::get<Data>(payload_);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUTF8(view)) return std::nullopt;
    return std::string(view);
}

std::string WebSocketMessage::description() const {
    if (const auto* text = textValue()) return *text;
    const auto& bytes = std::get<Data>(payload_);
    return replacingInvalidUTF8(bytes.data(), std::min<std::size_t>(bytes.size(), 100));
}

std::size_t WebSocketMessage::hash() const noexcept {
    std::size_t seed = payload_.index() == 0 ? 0 : 1;
    const auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (const auto* text = textValue()) {
        mix(std::hash<std::string>()(*text));
    } else {
        const auto& bytes = std::get<Data>(payload_);
        mix(std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    return seed;
}

}  // namespace quoril::WebSocket
