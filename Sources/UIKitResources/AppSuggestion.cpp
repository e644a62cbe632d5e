#include "UIKitResources/AppSuggestion.hpp"

#include "Localization/ResourceDirectory.hpp"

#include <fstream>
#include <iterator>

namespace quoril::UIKitResources {

std::optional<Data> appSuggestionPNG() {
    const auto file = Localization::resourceFile("UIKitResources", "AppSuggestion.png");
    if (!file) return std::nullopt;
    std::ifstream stream(*file, std::ios::binary);
    if (!stream) return std::nullopt;
    Data bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad() || bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace quoril::UIKitResources
