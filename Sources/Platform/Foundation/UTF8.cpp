#include "Platform/Foundation/UTF8.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace quoril {

bool isValidUTF8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        if (bytes[offset] < 0x80) {
            ++offset;
            continue;
        }
        // ICU's macro walks 32-bit offsets: check a bounded window at a time.
        auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - offset, 4));
        std::int32_t step = 0;
        UChar32 character;
        U8_NEXT(bytes + offset, step, length, character);
        if (character < 0) return false;
        offset += static_cast<std::size_t>(step);
    }
    return true;
}

}  // namespace quoril
