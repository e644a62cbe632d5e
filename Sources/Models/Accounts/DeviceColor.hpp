#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace quoril::Models {

// A device's colour; it travels as its string ("light-green.1"). Matching is exact and case-sensitive.
struct DeviceColor {
    enum class V1 { red, yellow, lightGreen, green, blue, pink, peach, lightBlue, black, grey, purple, teal };
    static const std::array<V1, 12>& allV1Cases() noexcept;
    static std::string_view rawValue(V1 color) noexcept;
    static std::optional<V1> v1FromRawValue(std::string_view text) noexcept;

    struct DecodingErrorTraits {
        static constexpr const char* errorDomain = "DeviceColor.DecodingError";
        static constexpr const char* caseName = "invalidColor";
    };
    using DecodingError = RefusedTextError<DecodingErrorTraits>;

    V1 v1;

    std::string_view stringValue() const noexcept { return rawValue(v1); }
    std::string_view description() const noexcept { return stringValue(); }
    static std::optional<DeviceColor> fromStringValue(std::string_view text) noexcept;
    // Uniform over the twelve colours, from the secure random source.
    static DeviceColor random() noexcept;

    // Coded form: one string; a string that names no colour throws DecodingError carrying it.
    JSON toJSON() const { return JSON(stringValue()); }
    static DeviceColor fromJSON(const JSON& value);

    friend bool operator==(DeviceColor, DeviceColor) noexcept = default;
    std::size_t hash() const noexcept { return std::hash<int>()(static_cast<int>(v1)); }
};

}  // namespace quoril::Models
