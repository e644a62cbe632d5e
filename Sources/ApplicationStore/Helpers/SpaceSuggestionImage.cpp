#include "ApplicationStore/Helpers/SpaceSuggestionImage.hpp"

#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "UIKitResources/AppSuggestion.hpp"

#include <algorithm>
#include <array>

namespace quoril::ApplicationStore {

namespace {

// The cache hands out stored files; only a PNG can go on as the suggestion's picture.
bool isPNG(const Data& bytes) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::optional<Data> appSuggestionImage(const Models::Space& space, SQLite::DatabaseProtocol& database,
                                       const Previews::PreviewCache& previewCache) {
    const auto item = Database::SpaceTable::getFirstItemWithLowQualityThumbnailForID(space.id, database);
    if (item) {
        const auto thumbnails = Database::ItemTable::getThumbnailsForID(item->id, database);
        const auto usable = std::find_if(thumbnails.begin(), thumbnails.end(), [](const Models::Attachment& thumbnail) {
            return thumbnail.isLowQualityThumbnail() && thumbnail.file && thumbnail.file->relativePath;
        });
        if (usable != thumbnails.end()) {
            if (auto picture = previewCache.thumbnail(*usable)) {
                if (!isPNG(*picture)) return std::nullopt;
                return picture;
            }
        }
    }
    return UIKitResources::appSuggestionPNG();
}

}  // namespace quoril::ApplicationStore
