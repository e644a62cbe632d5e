#include "Models/Spaces/Space.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/TextTrimming.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "Platform/Foundation/UTF8.hpp"

namespace quoril::Models {
namespace {

using Background = Space::Background;

constexpr EnumTable<ItemsSortingMode, 3> sortingModes{{{
    {ItemsSortingMode::createdAt, "created_at"},
    {ItemsSortingMode::name, "name"},
    {ItemsSortingMode::kind, "kind"},
}}};

constexpr EnumTable<Background, 12> backgrounds{{{
    {Background::default_, "default-1"},
    {Background::default2, "default-2"},
    {Background::default3, "default-3"},
    {Background::purple, "purple-1"},
    {Background::purple2, "purple-2"},
    {Background::purple3, "purple-3"},
    {Background::green, "green-1"},
    {Background::green2, "green-2"},
    {Background::green3, "green-3"},
    {Background::blue, "blue-1"},
    {Background::blue2, "blue-2"},
    {Background::blue3, "blue-3"},
}}};

constexpr std::array<std::string_view, 10> themeTexts{"dark-blue.1", "green.1",  "light-blue.1", "orange.1",
                                                      "pink.1",      "yellow.1", "default.2",    "purple.2",
                                                      "blue.2",      "green.2"};
constexpr std::size_t firstV2Index = Space::Theme::allV1Cases.size();

}  // namespace

std::string_view rawValue(ItemsSortingMode mode) noexcept {
    return sortingModes.rawValue(mode);
}

std::optional<ItemsSortingMode> itemsSortingModeFromRawValue(std::string_view text) noexcept {
    return sortingModes.value(text);
}

Space::Theme Space::Theme::v1(V1 theme) noexcept {
    return Theme(static_cast<Value>(static_cast<std::size_t>(theme)));
}

Space::Theme Space::Theme::v2(V2 theme) noexcept {
    return Theme(static_cast<Value>(firstV2Index + static_cast<std::size_t>(theme)));
}

Space::Theme Space::Theme::random() noexcept {
    return v1(allV1Cases[secureRandomIndex(allV1Cases.size())]);
}

std::optional<Space::Theme> Space::Theme::fromRaw(std::string_view text) noexcept {
    for (std::size_t index = 0; index < themeTexts.size(); ++index)
        if (themeTexts[index] == text) return Theme(static_cast<Value>(index));
    return std::nullopt;
}

Space::Theme Space::Theme::fromRawValue(std::string_view text) noexcept {
    return fromRaw(text).value_or(v1(V1::lightBlue));
}

std::string_view Space::Theme::rawValue() const noexcept {
    return themeTexts[static_cast<std::size_t>(value_)];
}

std::optional<Space::Theme::V1> Space::Theme::v1Value() const noexcept {
    auto index = static_cast<std::size_t>(value_);
    if (index >= firstV2Index) return std::nullopt;
    return allV1Cases[index];
}

std::optional<Space::Theme::V2> Space::Theme::v2Value() const noexcept {
    auto index = static_cast<std::size_t>(value_);
    if (index < firstV2Index) return std::nullopt;
    return allV2Cases[index - firstV2Index];
}

std::string_view Space::rawValue(Background background) noexcept {
    return backgrounds.rawValue(background);
}

std::optional<Space::Background> Space::backgroundFromRawValue(std::string_view text) noexcept {
    return backgrounds.value(text);
}

Space::CompareBase Space::CompareBase::fromRemote(const RemoteSpace& remote, SpaceMetadata metadata,
                                                  SpaceEncryptedMetadata encryptedMetadata) {
    return CompareBase{remote.name, Theme::fromRawValue(remote.theme), std::move(metadata),
                       std::move(encryptedMetadata), remote.emailAddress};
}

Space Space::fromRemote(const RemoteSpace& remote, SpaceEncryptedMetadata remoteEncryptedMetadata,
                        bool isAccountSpace) {
    SpaceMetadata metadata = SpaceMetadata::empty();
    if (remote.metadata && remote.metadata->isObject() && remote.metadata->doubleValue("version"))
        metadata = SpaceMetadata(*remote.metadata);
    CompareBase snapshot = CompareBase::fromRemote(remote, metadata, remoteEncryptedMetadata);
    return Space{remote.id,
                 remote.parentID,
                 remote.generation,
                 remote.name,
                 snapshot.theme,
                 std::nullopt,
                 false,
                 false,
                 isAccountSpace,
                 false,
                 std::move(metadata),
                 std::move(remoteEncryptedMetadata),
                 ItemsSortingMode::createdAt,
                 std::nullopt,
                 std::move(snapshot),
                 remote.emailAddress,
                 1};
}

RemoteSpace Space::remoteSpace(std::optional<Data> encryptedMetadata) const {
    return RemoteSpace{id,
                       parentID,
                       generation,
                       name,
                       std::string(theme.rawValue()),
                       std::nullopt,
                       emailAddress,
                       metadata.json(),
                       std::move(encryptedMetadata),
                       std::nullopt};
}

bool Space::hasLocalChanges() const {
    if (!compareBase) return true;
    return name != compareBase->name || theme != compareBase->theme || emailAddress != compareBase->emailAddress ||
           encryptedMetadata.json() != compareBase->encryptedMetadata.json() ||
           metadata.json() != compareBase->metadata.json();
}

bool Space::isValidName(std::string_view name) {
    return !trimmingWhiteSpaceAndNewlines(name).empty();
}

std::string Space::normalizeName(std::string_view name) {
    return repairedUTF8(trimmingWhiteSpaceAndNewlines(name));
}

std::size_t Space::hash() const noexcept {
    return hashFields(id, parentID, generation, name, theme, background, isPinned, isMoodboard, isAccountSpace,
                      isGroupedByDay, metadata, encryptedMetadata, sortItemsBy, localViewedAt, compareBase,
                      emailAddress, uiVersion);
}

}  // namespace quoril::Models
