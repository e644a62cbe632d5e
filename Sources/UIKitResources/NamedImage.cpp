#include "UIKitResources/NamedImage.hpp"

#include "Localization/ResourceDirectory.hpp"

#include <initializer_list>

namespace quoril::UIKitResources {

namespace {

std::vector<NamedImage> images(std::string_view folder, std::initializer_list<const char*> names) {
    std::vector<NamedImage> all;
    for (const char* name : names) {
        const std::string file = "Onboarding/" + std::string(folder) + "/" + name + ".png";
        all.push_back({name, Localization::resourceFile("UIKitResources", file).value_or(std::filesystem::path())});
    }
    return all;
}

}  // namespace

std::vector<NamedImage> NamedImage::GetStarted::all() {
    return images("GetStarted", {"01 Space for everything", "02 Kick off any project", "03 Collect and share",
                                 "04 Read and watch", "05 Gather and reflect", "06 Privately share"});
}

std::vector<NamedImage> NamedImage::MoreCoolStuff::all() {
    return images("MoreCoolStuff",
                  {"01 Vote and react", "02 Tame the chaos", "03 Transfer anything", "04 Build a moodboard"});
}

}  // namespace quoril::UIKitResources
