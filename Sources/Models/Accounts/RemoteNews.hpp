#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// One entry of the what's-new feed, as the application reads it; entries are never written back.
struct RemoteNews {
    struct RemoteEnclosure {
        URL url;
        std::string type;

        friend bool operator==(const RemoteEnclosure&, const RemoteEnclosure&) = default;
        std::size_t hash() const noexcept { return hashFields(url, type); }
    };

    struct RemoteYouTube {
        Identifier id;
        URL thumbnail;
        URL url;

        friend bool operator==(const RemoteYouTube&, const RemoteYouTube&) = default;
        std::size_t hash() const noexcept { return hashFields(id, thumbnail, url); }
    };

    std::string id;
    std::string title;
    std::string description;
    URL link;
    Date date;
    RemoteEnclosure enclosure;
    std::optional<RemoteYouTube> youtube;

    // Check order: "id", "title", "description" texts, "link" URL, "date", "enclosure" object
    // (OutgoingActivityError "RemoteNews"); the enclosure's "url" and "type" ("RemoteEnclosure"); then "yt"
    // when it is an object: "id", "thumbnail", "url" ("RemoteYouTube") and last the "id" text
    // (Identifier::Error). A URL is a text the URL parser accepts unchanged.
    static RemoteNews fromWire(const JSON& json);

    // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC, exactly three fraction digits; nothing for any other text.
    static std::optional<Date> publicationDate(std::string_view text);

    friend bool operator==(const RemoteNews&, const RemoteNews&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
