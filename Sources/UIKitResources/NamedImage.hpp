#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quoril::UIKitResources {

// A shipped picture under the name screens and imports use for it.
struct NamedImage {
    std::string name;
    // The PNG file, in the resource directory (empty when the program ships no resources).
    std::filesystem::path image;

    // The introduction pictures of the two onboarding spaces, in their order.
    struct GetStarted {
        static std::vector<NamedImage> all();
    };
    struct MoreCoolStuff {
        static std::vector<NamedImage> all();
    };

    friend bool operator==(const NamedImage&, const NamedImage&) = default;
};

}  // namespace quoril::UIKitResources
