#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationStore {

// The what's-new record of one application version: features to show, optionally grouped into sections, and
// an optional button that opens a web address. The records ship in "updates.json" beside the program.
struct AppUpdate {
    struct Feature {
        struct Image {
            std::string name;
            std::string color;
            friend bool operator==(const Image&, const Image&) = default;
            std::size_t hash() const noexcept;
        };
        std::optional<Image> image;
        std::string title;
        std::string subtitle;

        static Feature fromJSON(const JSON& value);
        friend bool operator==(const Feature&, const Feature&) = default;
        std::size_t hash() const noexcept;
    };
    struct Section {
        std::string sectionName;
        std::string textColor;
        std::vector<Feature> features;

        static Section fromJSON(const JSON& value);
        friend bool operator==(const Section&, const Section&) = default;
        std::size_t hash() const noexcept;
    };
    struct SecondaryAction {
        std::string title;
        URL redirectURL;

        static SecondaryAction fromJSON(const JSON& value);
        friend bool operator==(const SecondaryAction&, const SecondaryAction&) = default;
    };

    std::string version;
    std::optional<std::vector<Feature>> features;
    std::optional<std::vector<Section>> sections;
    std::optional<SecondaryAction> secondaryAction;

    // One update object; throws Models::DecodingError ("invalid update type: " + type for a kind other than
    // "version").
    static AppUpdate fromJSON(const JSON& value);
    // A JSON array of update objects, in order; one bad element fails the whole list.
    static std::vector<AppUpdate> decodeList(std::string_view text);
    // The shipped list; throws the file error (ENOENT naming "updates.json" when there is none) or the
    // decoding error.
    static std::vector<AppUpdate> loadBundled();
    // The shipped list, or none when it cannot be read for any reason.
    static std::vector<AppUpdate> bundled();
    // The last record of the version (compared as whole texts) that has something to show.
    static std::optional<AppUpdate> last(std::string_view version, const std::vector<AppUpdate>& updates);

    // Features outside sections, or a section with features.
    bool hasContent() const;

    friend bool operator==(const AppUpdate&, const AppUpdate&) = default;
};

}  // namespace quoril::ApplicationStore
