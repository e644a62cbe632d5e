#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quoril::Models {

// The Open Graph description of the page behind a link, every field optional and every text kept exactly as
// given. Its dictionary form uses the keys as written, "siteName" and "original_html" included.
struct OpenGraphMetadata {
    struct Image {
        std::optional<std::string> url;
        std::optional<std::string> type;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;
        std::optional<std::string> alt;

        // Absent unless the value is an object. Texts must be strings and sizes numbers (the fraction
        // dropped; a number with no 64-bit integer value is absent); anything else leaves the field absent.
        static std::optional<Image> from(const JSON& value);
        JSON json() const;
        friend bool operator==(const Image&, const Image&) = default;
        std::size_t hash() const noexcept { return hashFields(url, type, width, height, alt); }
    };

    struct Audio {
        std::optional<std::string> url;
        std::optional<std::string> type;

        static std::optional<Audio> from(const JSON& value);
        JSON json() const;
        friend bool operator==(const Audio&, const Audio&) = default;
        std::size_t hash() const noexcept { return hashFields(url, type); }
    };

    struct Video {
        std::optional<std::string> url;
        std::optional<std::string> type;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;

        static std::optional<Video> from(const JSON& value);
        JSON json() const;
        friend bool operator==(const Video&, const Video&) = default;
        std::size_t hash() const noexcept { return hashFields(url, type, width, height); }
    };

    std::optional<std::string> title;
    std::optional<std::string> type;
    std::optional<std::string> url;
    std::optional<std::string> description;
    std::optional<std::string> siteName;
    std::optional<Image> image;
    std::optional<Audio> audio;
    std::optional<Video> video;
    std::optional<std::string> originalHtml;
    std::optional<std::string> charset;
    std::optional<std::string> lang;
    std::optional<std::string> logo;
    std::optional<std::string> publisher;
    std::optional<std::string> date;

    // Absent unless the value is an object; an object always gives a value, even when no key matches.
    static std::optional<OpenGraphMetadata> from(const JSON& value);
    // Present fields only; nested records as objects (an all-absent record as an empty object).
    JSON json() const;

    friend bool operator==(const OpenGraphMetadata&, const OpenGraphMetadata&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
