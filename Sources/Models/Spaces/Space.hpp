#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// The order of a space's items; travels as its raw text ("created_at", "name", "kind").
enum class ItemsSortingMode { createdAt, name, kind };
std::string_view rawValue(ItemsSortingMode mode) noexcept;
std::optional<ItemsSortingMode> itemsSortingModeFromRawValue(std::string_view text) noexcept;

// A space as this device keeps it: the server's values, the local presentation (background, flags, sort
// order), both metadata objects (the encrypted one opened) and a snapshot of what the server last confirmed.
struct Space {
    // A colour theme of one of two palettes; its raw text is the name and the palette after a point
    // ("light-blue.1", "default.2"). Equality and hashing go by that text.
    class Theme {
    public:
        enum class V1 { darkBlue, green, lightBlue, orange, pink, yellow };
        enum class V2 { default_, purple, blue, green };
        static constexpr std::array<V1, 6> allV1Cases{V1::darkBlue, V1::green, V1::lightBlue,
                                                      V1::orange,   V1::pink,  V1::yellow};
        static constexpr std::array<V2, 4> allV2Cases{V2::default_, V2::purple, V2::blue, V2::green};

        static Theme v1(V1 theme) noexcept;
        static Theme v2(V2 theme) noexcept;
        static Theme default_() noexcept { return v2(V2::default_); }
        static Theme purple() noexcept { return v2(V2::purple); }
        static Theme blue() noexcept { return v2(V2::blue); }
        static Theme green() noexcept { return v2(V2::green); }
        // One of the six themes of the first palette, uniformly, from the secure random source.
        static Theme random() noexcept;

        // The theme of an exact raw text; nothing for any other text.
        static std::optional<Theme> fromRaw(std::string_view text) noexcept;
        // The same, with light blue of the first palette for any other text, so every reader gets a theme.
        static Theme fromRawValue(std::string_view text) noexcept;
        std::string_view rawValue() const noexcept;

        std::optional<V1> v1Value() const noexcept;
        std::optional<V2> v2Value() const noexcept;

        friend bool operator==(Theme, Theme) noexcept = default;
        std::size_t hash() const noexcept { return std::hash<std::string_view>()(rawValue()); }

    private:
        // One value per raw text, in the order of the texts.
        enum class Value { darkBlue1, green1, lightBlue1, orange1, pink1, yellow1, default2, purple2, blue2, green2 };
        constexpr explicit Theme(Value value) noexcept : value_(value) {}

        Value value_;
    };

    // The background, with a hyphen before its number ("default-1").
    enum class Background {
        default_,
        default2,
        default3,
        purple,
        purple2,
        purple3,
        green,
        green2,
        green3,
        blue,
        blue2,
        blue3
    };
    static std::string_view rawValue(Background background) noexcept;
    static std::optional<Background> backgroundFromRawValue(std::string_view text) noexcept;

    // The values that the server last confirmed.
    struct CompareBase {
        std::string name;
        Theme theme;
        SpaceMetadata metadata;
        SpaceEncryptedMetadata encryptedMetadata;
        std::optional<std::string> emailAddress;

        // The server form's name, theme (read with Theme::fromRawValue) and e-mail address.
        static CompareBase fromRemote(const RemoteSpace& remote, SpaceMetadata metadata,
                                      SpaceEncryptedMetadata encryptedMetadata);

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return hashFields(name, theme, metadata, encryptedMetadata, emailAddress); }
    };

    Identifier id;
    std::optional<Identifier> parentID;
    std::int64_t generation = 0;
    std::string name;
    Theme theme;
    std::optional<Background> background;
    bool isPinned = false;
    bool isMoodboard = false;
    bool isAccountSpace = false;
    bool isGroupedByDay = false;
    SpaceMetadata metadata;
    SpaceEncryptedMetadata encryptedMetadata;
    ItemsSortingMode sortItemsBy = ItemsSortingMode::createdAt;
    std::optional<Date> localViewedAt;
    std::optional<CompareBase> compareBase;
    std::optional<std::string> emailAddress;
    std::int64_t uiVersion = 0;

    // The record of a server form whose encrypted metadata is already opened: unknown theme text gives
    // light blue, plain metadata without a numeric "version" gives {"version": 1}; local presentation
    // starts at its defaults, the snapshot equals the values, and uiVersion is 1. Never fails.
    static Space fromRemote(const RemoteSpace& remote, SpaceEncryptedMetadata remoteEncryptedMetadata,
                            bool isAccountSpace);
    // The server form, with the encrypted metadata as the (already sealed) bytes given; no public keys and
    // no deletion time.
    RemoteSpace remoteSpace(std::optional<Data> encryptedMetadata) const;

    // True without a snapshot; otherwise whether name, theme, e-mail address or either metadata object
    // differs from it.
    bool hasLocalChanges() const;
    bool isLocked() const { return metadata.isLocked(); }
    std::optional<DayDate> day() const { return encryptedMetadata.day(); }

    // Whether the name holds anything but white space and newlines.
    static bool isValidName(std::string_view name);
    // The name without white space and newlines at either end, as valid UTF-8: a name from the file system
    // need not be, and each ill-formed part becomes U+FFFD, so that the name can always be written as JSON.
    static std::string normalizeName(std::string_view name);

    friend bool operator==(const Space&, const Space&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
