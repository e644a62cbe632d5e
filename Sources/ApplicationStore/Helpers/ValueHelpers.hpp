#pragma once

#include "Models/Accounts/AccountColor.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationStore {

// An opaque sRGB colour as the core hands it to the interface, which makes its toolkit's colour of it.
struct RGBColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr RGBColor hex(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
    }
    constexpr std::uint32_t value() const { return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue; }
    friend constexpr bool operator==(RGBColor, RGBColor) = default;
};

// The named colour of each account colour, and the account colour of a colour: the first match in the
// order black, blue, green, grey, lightBlue, peach, pink, purple, red, teal, violet, yellow; blue when none.
RGBColor color(Models::AccountColor color);
Models::AccountColor accountColor(RGBColor color);
// The named colour of each device colour.
RGBColor color(Models::DeviceColor color);

// The key an account key opens: version zero its data; version one the Argon2id expansion of its data with
// a 16-byte salt. Throws AccountKeyError (missingSalt, incorrectSaltSize) before hashing, or the hash's error.
Data key(const Models::AccountKey& accountKey, const std::optional<Data>& salt);

// Consecutive slices of `size` elements (the last may be shorter); the size must be positive.
template <typename T>
std::vector<std::vector<T>> chunked(const std::vector<T>& values, std::size_t size) {
    std::vector<std::vector<T>> chunks;
    if (size == 0) return chunks;
    for (std::size_t start = 0; start < values.size(); start += size) {
        auto end = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), start + size));
        chunks.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(start), end);
    }
    return chunks;
}

// A byte count in KB, MB or GB (1 KB = 1,024 bytes) in the user's locale; the empty text for 0 or less.
std::string bytesText(std::int64_t byteCount);

// Whether a character (one grapheme cluster, UTF-8) is an emoji: its first scalar has the Emoji property and
// either more scalars follow or the scalar is at least U+238D and no regional indicator.
bool isEmoji(std::string_view character);

// The element at the index, or none outside [0, size).
template <typename T>
const T* element(const std::vector<T>& values, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return nullptr;
    return &values[static_cast<std::size_t>(index)];
}

}  // namespace quoril::ApplicationStore
