#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril {

// A universally unique identifier: 16 bytes, written as 36 upper-case hex characters in groups of
// 8-4-4-4-12. Record identifiers (Identifier) can be made from its bytes and keep their own text rules.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A random (version 4) UUID from the kernel's secure random source.
    static UUID random();
    // The UUID of a text in the grouped form, hex digits in either case; nothing for any other text.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
};

}  // namespace quoril

template <>
struct std::hash<quoril::UUID> {
    std::size_t operator()(const quoril::UUID& uuid) const noexcept {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(uuid.bytes.data()), uuid.bytes.size()));
    }
};
