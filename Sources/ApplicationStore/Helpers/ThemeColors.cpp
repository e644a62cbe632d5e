#include "ApplicationStore/Helpers/ThemeColors.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

constexpr ThemeColors palette(std::array<std::uint32_t, 12> values) {
    ThemeColors colors{};
    for (std::size_t slot = 0; slot < values.size(); ++slot) colors[slot] = RGBColor::hex(values[slot]);
    return colors;
}

}  // namespace

const ThemeColors& defaultPalette() {
    static constexpr ThemeColors colors = palette({0xFFFFFF, 0xECEEF0, 0xDADEE2, 0xC6CCD2, 0xACB3BB, 0x8E959D, 0x72777E,
                                                   0x5F636A, 0x4D5056, 0x3B3E44, 0x2A2C30, 0x1B1C1F});
    return colors;
}

const ThemeColors& purplePalette() {
    static constexpr ThemeColors colors = palette({0xFFEDFF, 0xF6D7F6, 0xE9BEED, 0xDBAAE6, 0xC696DB, 0xB385D5, 0x9D71CC,
                                                   0x8660BD, 0x6D4EA5, 0x59408D, 0x47346E, 0x31264E});
    return colors;
}

const ThemeColors& bluePalette() {
    static constexpr ThemeColors colors = palette({0xE9F6FF, 0xCAE4FB, 0xACD5F6, 0x96C4EB, 0x7CB1E3, 0x69A0D8, 0x588BCC,
                                                   0x4A77BA, 0x3C62A2, 0x31508A, 0x293F6D, 0x1D2D4D});
    return colors;
}

const ThemeColors& greenPalette() {
    static constexpr ThemeColors colors = palette({0xE9F9E9, 0xC5EBCC, 0xA8DFB5, 0x8FD0A4, 0x78BE92, 0x68AD89, 0x55997D,
                                                   0x43866B, 0x34705D, 0x2F5C4F, 0x294840, 0x20332E});
    return colors;
}

RGBColor adapted(RGBColor color, Models::Space::Theme theme) {
    auto v2 = theme.v2Value();
    if (!v2) return color;
    const ThemeColors* target = nullptr;
    switch (*v2) {
        case Models::Space::Theme::V2::purple: target = &purplePalette(); break;
        case Models::Space::Theme::V2::blue: target = &bluePalette(); break;
        case Models::Space::Theme::V2::green: target = &greenPalette(); break;
        case Models::Space::Theme::V2::default_: return color;
    }
    const auto& source = defaultPalette();
    auto slot = std::find(source.begin(), source.end(), color);
    if (slot == source.end()) return color;
    return (*target)[static_cast<std::size_t>(slot - source.begin())];
}

}  // namespace quoril::ApplicationStore
