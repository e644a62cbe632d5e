#include "ApplicationStore/Helpers/AppUpdate.hpp"

#include "Localization/ResourceDirectory.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/JSONReader.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quoril::ApplicationStore {

using Models::CodingPath;
using Models::DecodingError;
using Models::JSONReader;

namespace {

constexpr std::string_view updatesFileName = "updates.json";

}  // namespace

std::size_t AppUpdate::Feature::Image::hash() const noexcept {
    return Models::hashFields(name, color);
}

std::size_t AppUpdate::Feature::hash() const noexcept {
    std::size_t seed = image ? Models::hashFields(1, image->name, image->color) : Models::hashFields(0);
    return Models::hashFields(seed, title, subtitle);
}

std::size_t AppUpdate::Section::hash() const noexcept {
    std::size_t seed = Models::hashFields(sectionName, textColor, features.size());
    for (const auto& feature : features) seed = Models::hashFields(seed, feature.hash());
    return seed;
}

AppUpdate::Feature AppUpdate::Feature::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Feature feature;
    if (auto image = reader.decodeIfPresent<JSON>("image")) {
        JSONReader imageReader(*image, {"image"});
        feature.image = Image{imageReader.decode<std::string>("name"), imageReader.decode<std::string>("color")};
    }
    feature.title = reader.decode<std::string>("title");
    feature.subtitle = reader.decode<std::string>("subtitle");
    return feature;
}

AppUpdate::Section AppUpdate::Section::fromJSON(const JSON& value) {
    JSONReader reader(value);
    return Section{reader.decode<std::string>("section_name"), reader.decode<std::string>("text_color"),
                   reader.decode<std::vector<Feature>>("features")};
}

AppUpdate::SecondaryAction AppUpdate::SecondaryAction::fromJSON(const JSON& value) {
    JSONReader reader(value);
    auto title = reader.decode<std::string>("title");
    auto text = reader.decode<std::string>("redirect_url");
    auto url = URL::fromString(text);
    if (!url) throw DecodingError(DecodingError::Case::dataCorrupted, {"redirect_url"}, "Invalid URL string.");
    return SecondaryAction{std::move(title), std::move(*url)};
}

AppUpdate AppUpdate::fromJSON(const JSON& value) {
    JSONReader reader(value);
    JSONReader type(reader.decode<JSON>("update_type"), {"update_type"});
    auto kind = type.decode<std::string>("type");
    if (kind != "version") {
        throw DecodingError(DecodingError::Case::dataCorrupted, {"update_type", "type"},
                            "invalid update type: " + kind);
    }
    AppUpdate update;
    update.version = type.decode<std::string>("value");
    update.features = reader.decodeIfPresent<std::vector<Feature>>("features");
    update.sections = reader.decodeIfPresent<std::vector<Section>>("sections");
    update.secondaryAction = reader.decodeIfPresent<SecondaryAction>("secondary_action");
    return update;
}

std::vector<AppUpdate> AppUpdate::decodeList(std::string_view text) {
    JSON document;
    try {
        document = JSON::decode(text);
    } catch (const JSON::Error& error) {
        throw DecodingError(DecodingError::Case::dataCorrupted, {}, error.debugDescription());
    }
    const auto* elements = document.arrayValue();
    if (!elements) throw DecodingError(DecodingError::Case::typeMismatch, {}, "Expected to decode Array.");
    std::vector<AppUpdate> updates;
    updates.reserve(elements->size());
    for (const auto& element : *elements) updates.push_back(fromJSON(element));
    return updates;
}

std::vector<AppUpdate> AppUpdate::loadBundled() {
    auto path = Localization::resourceFile("ApplicationStore", updatesFileName);
    if (!path) throw std::system_error(ENOENT, std::generic_category(), std::string(updatesFileName));
    std::ifstream file(*path, std::ios::binary);
    if (!file) throw std::system_error(errno ? errno : EIO, std::generic_category(), path->string());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return decodeList(text);
}

std::vector<AppUpdate> AppUpdate::bundled() {
    try {
        return loadBundled();
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<AppUpdate> AppUpdate::last(std::string_view version, const std::vector<AppUpdate>& updates) {
    for (auto update = updates.rbegin(); update != updates.rend(); ++update) {
        if (update->version == version && update->hasContent()) return *update;
    }
    return std::nullopt;
}

bool AppUpdate::hasContent() const {
    if (features && !features->empty()) return true;
    if (!sections) return false;
    for (const auto& section : *sections) {
        if (!section.features.empty()) return true;
    }
    return false;
}

}  // namespace quoril::ApplicationStore
