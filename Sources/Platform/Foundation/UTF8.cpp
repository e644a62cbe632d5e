#include "Platform/Foundation/UTF8.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace quoril {
namespace {

// The length of the sequence at offset (a non-ASCII lead byte), or its negative for an ill-formed part.
std::int32_t sequenceAt(std::string_view text, std::size_t offset) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + offset;
    // ICU's macro walks 32-bit offsets: check a bounded window at a time.
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - offset, 4));
    std::int32_t step = 0;
    UChar32 character;
    U8_NEXT(bytes, step, length, character);
    return character < 0 ? -step : step;
}

}  // namespace

bool isValidUTF8(std::string_view text) noexcept {
    for (std::size_t offset = 0; offset < text.size();) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        std::int32_t step = sequenceAt(text, offset);
        if (step < 0) return false;
        offset += static_cast<std::size_t>(step);
    }
    return true;
}

std::string repairedUTF8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            result += text[offset++];
            continue;
        }
        std::int32_t step = sequenceAt(text, offset);
        if (step > 0)
            result.append(text, offset, static_cast<std::size_t>(step));
        else
            result += "\xEF\xBF\xBD";
        offset += static_cast<std::size_t>(step > 0 ? step : -step);
    }
    return result;
}

}  // namespace quoril
