#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quoril::Models {

// The application icons the user can choose from.
enum class AppIcon { defaultIcon, launch, neptune, mars, uranus, retro };

namespace AppIcons {

// "default", "launch", ...: the platform's alternate icon name and the localisation key's suffix.
std::string_view rawValue(AppIcon icon) noexcept;
// Exact match; any other text (a different letter case included) gives nothing.
std::optional<AppIcon> fromRawValue(std::string_view text) noexcept;
// The identity of an icon: its raw value.
inline std::string_view id(AppIcon icon) noexcept {
    return rawValue(icon);
}
const std::array<AppIcon, 6>& allCases() noexcept;

}  // namespace AppIcons

}  // namespace quoril::Models
