#include "Models/Accounts/AppIcon.hpp"

#include "Models/Coding/EnumTable.hpp"

namespace quoril::Models::AppIcons {
namespace {

constexpr EnumTable<AppIcon, 6> table{{{
    {AppIcon::defaultIcon, "default"},
    {AppIcon::launch, "launch"},
    {AppIcon::neptune, "neptune"},
    {AppIcon::mars, "mars"},
    {AppIcon::uranus, "uranus"},
    {AppIcon::retro, "retro"},
}}};

constexpr std::array<AppIcon, 6> cases = table.allCases();

}  // namespace

std::string_view rawValue(AppIcon icon) noexcept {
    return table.rawValue(icon);
}

std::optional<AppIcon> fromRawValue(std::string_view text) noexcept {
    return table.value(text);
}

const std::array<AppIcon, 6>& allCases() noexcept {
    return cases;
}

}  // namespace quoril::Models::AppIcons
