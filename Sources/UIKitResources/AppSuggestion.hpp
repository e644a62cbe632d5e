#pragma once

#include "Platform/Foundation/Data.hpp"

#include <optional>

namespace quoril::UIKitResources {

// The shipped picture that stands for a space in an offered suggestion, as PNG bytes; none when the program
// ships no resources or the file cannot be read.
std::optional<Data> appSuggestionPNG();

}  // namespace quoril::UIKitResources
