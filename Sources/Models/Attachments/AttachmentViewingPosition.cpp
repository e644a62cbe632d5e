#include "Models/Attachments/AttachmentViewingPosition.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"

#include <charconv>
#include <cmath>

namespace quoril::Models {
namespace {

// Truncated toward zero, or absent for NaN, infinities and values outside the 64-bit range.
std::optional<std::int64_t> truncated(double value) {
    if (!std::isfinite(value) || value < -0x1p63 || value >= 0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// A double as the platform prints it: the shortest exact digits, with ".0" for a whole number.
std::string printed(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::optional<MediaTimestamp> MediaTimestamp::fromDictionary(const JSON& object) {
    auto integers = integerMembers(object);
    if (!integers) return std::nullopt;
    auto value = integers->find("value");
    auto timescale = integers->find("timescale");
    if (value == integers->end() || timescale == integers->end())
        throw DecodingError(DecodingErrorTraits::Case::invalidJSONObject);
    return MediaTimestamp{value->second, timescale->second};
}

JSON MediaTimestamp::json() const {
    return JSON::dictionary({{"value", value}, {"timescale", timescale}});
}

std::optional<PageDestination> PageDestination::make(std::int64_t pageIndex, Rect rect, double scaleFactor) {
    auto x = truncated(rect.x);
    auto y = truncated(rect.y);
    auto width = truncated(rect.width);
    auto height = truncated(rect.height);
    if (!x || !y || !width || !height || !std::isfinite(scaleFactor)) return std::nullopt;
    return PageDestination(pageIndex, IntegerRect{*x, *y, *width, *height}, scaleFactor);
}

PageDestination::Rect PageDestination::rect() const noexcept {
    return Rect{static_cast<double>(rect_.x), static_cast<double>(rect_.y), static_cast<double>(rect_.width),
                static_cast<double>(rect_.height)};
}

std::string PageDestination::description() const {
    Rect area = rect();
    return "PageDestination(pageIndex: " + std::to_string(pageIndex_) + ", rect: (" + printed(area.x) + ", " +
           printed(area.y) + ", " + printed(area.width) + ", " + printed(area.height) +
           "), scaleFactor: " + printed(scaleFactor_) + ")";
}

PageDestination PageDestination::fromDictionary(const JSON& object) {
    auto fail = [] { return DecodingError(DecodingErrorTraits::Case::invalidJSONObject); };
    auto pageIndex = object.intValue("page_index");
    if (!pageIndex) throw fail();
    const JSON* rectObject = object.find("rect");
    auto rect = rectObject ? integerMembers(*rectObject) : std::nullopt;
    if (!rect) throw fail();
    IntegerRect area;
    const std::pair<std::string_view, std::int64_t*> fields[] = {
        {"x", &area.x}, {"y", &area.y}, {"width", &area.width}, {"height", &area.height}};
    for (auto [key, field] : fields) {
        auto member = rect->find(key);
        if (member == rect->end()) throw fail();
        *field = member->second;
    }
    auto scaleFactor = object.doubleValue("scale_factor");
    if (!scaleFactor) throw fail();
    return PageDestination(*pageIndex, area, *scaleFactor);
}

JSON PageDestination::json() const {
    return JSON::dictionary(
        {{"page_index", pageIndex_},
         {"rect", JSON::dictionary({{"x", rect_.x}, {"y", rect_.y}, {"width", rect_.width}, {"height", rect_.height}})},
         {"scale_factor", scaleFactor_}});
}

std::size_t PageDestination::hash() const noexcept {
    return hashFields(pageIndex_, rect_.x, rect_.y, rect_.width, rect_.height, scaleFactor_);
}

const JSON* AttachmentEncryptedMetadata::devicePosition(const Identifier& deviceID, std::string_view key) const {
    const JSON* unstable = json_.find("unstable");
    const JSON* entry = unstable ? unstable->find(deviceID.base64URLEncodedString()) : nullptr;
    const JSON* position = entry ? entry->find(key) : nullptr;
    return position && position->isObject() ? position : nullptr;
}

void AttachmentEncryptedMetadata::setDevicePosition(const Identifier& deviceID, std::string_view key, JSON position) {
    const std::string& device = deviceID.base64URLEncodedString();
    const JSON* found = json_.find("unstable");
    JSON unstable = found ? *found : JSON::dictionary();
    const JSON* foundEntry = unstable.find(device);
    JSON entry = foundEntry ? *foundEntry : JSON::dictionary();
    // Writes into a value that is not an object change nothing, so such an "unstable" or entry stays as it was.
    entry.set(key, std::move(position));
    unstable.set(device, std::move(entry));
    json_.set("unstable", std::move(unstable));
}

std::optional<MediaTimestamp> AttachmentEncryptedMetadata::mediaTimestamp(const Identifier& deviceID) const {
    const JSON* position = devicePosition(deviceID, "media_timestamp");
    if (!position) return std::nullopt;
    try {
        return MediaTimestamp::fromDictionary(*position);
    } catch (const MediaTimestamp::DecodingError&) {
        return std::nullopt;
    }
}

void AttachmentEncryptedMetadata::setMediaTimestamp(const std::optional<MediaTimestamp>& timestamp,
                                                    const Identifier& deviceID) {
    setDevicePosition(deviceID, "media_timestamp", timestamp ? timestamp->json() : JSON());
}

std::optional<PageDestination> AttachmentEncryptedMetadata::pageDestination(const Identifier& deviceID) const {
    const JSON* position = devicePosition(deviceID, "page_destination");
    if (!position) return std::nullopt;
    try {
        return PageDestination::fromDictionary(*position);
    } catch (const PageDestination::DecodingError&) {
        return std::nullopt;
    }
}

void AttachmentEncryptedMetadata::setPageDestination(const std::optional<PageDestination>& destination,
                                                     const Identifier& deviceID) {
    setDevicePosition(deviceID, "page_destination", destination ? destination->json() : JSON());
}

}  // namespace quoril::Models
