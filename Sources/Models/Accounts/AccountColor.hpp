#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Models {

// An account's colour from the first palette; its text form ("red.1", "light-blue.1") is stored in the
// account's plain metadata.
struct AccountColor {
    enum class V1 { red, yellow, violet, green, blue, pink, peach, lightBlue, black, grey, purple, teal };
    static const std::array<V1, 12>& allV1Cases() noexcept;
    static std::string_view rawValue(V1 color) noexcept;
    static std::optional<V1> v1FromRawValue(std::string_view text) noexcept;

    struct DecodingErrorTraits {
        static constexpr const char* errorDomain = "AccountColor.DecodingError";
        static constexpr const char* caseName = "invalidColor";
    };
    using DecodingError = RefusedTextError<DecodingErrorTraits>;

    V1 v1;

    std::string_view stringValue() const noexcept { return rawValue(v1); }
    std::string_view description() const noexcept { return stringValue(); }
    // Exact; also reads the older "violet. 1" as violet.
    static std::optional<AccountColor> fromStringValue(std::string_view text) noexcept;
    // Uniform over the twelve colours, from the secure random source.
    static AccountColor random() noexcept;

    // Coded form: one string. A string that names no colour throws DecodingError carrying it.
    JSON toJSON() const { return JSON(stringValue()); }
    static AccountColor fromJSON(const JSON& value);

    friend bool operator==(AccountColor, AccountColor) noexcept = default;
    std::size_t hash() const noexcept { return std::hash<int>()(static_cast<int>(v1)); }
};

// The animal emoji an account's avatar can wear.
struct AccountEmoji {
    static const std::vector<std::string>& all();
    static const std::string& random();
};

}  // namespace quoril::Models
