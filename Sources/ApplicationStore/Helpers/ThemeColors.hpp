#pragma once

#include "ApplicationStore/Helpers/ValueHelpers.hpp"
#include "Models/Spaces/Space.hpp"

#include <array>

namespace quoril::ApplicationStore {

// A palette of twelve slots, base00 (lightest) to base11 (darkest).
using ThemeColors = std::array<RGBColor, 12>;

const ThemeColors& defaultPalette();
const ThemeColors& purplePalette();
const ThemeColors& bluePalette();
const ThemeColors& greenPalette();

// The colour recoloured for a space's theme: for the purple, blue and green themes a default-palette colour
// becomes the colour in the same slot of the theme's palette; every other colour and theme is unchanged.
RGBColor adapted(RGBColor color, Models::Space::Theme theme);

}  // namespace quoril::ApplicationStore
