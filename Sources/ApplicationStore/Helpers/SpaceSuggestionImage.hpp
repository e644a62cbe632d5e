#pragma once

#include "Models/Spaces/Space.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Previews/PreviewCache.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <optional>

namespace quoril::ApplicationStore {

// The PNG picture that stands for the space in an offered suggestion: the stored low-quality thumbnail of the
// item added to it last that has one, when the cache has its picture, else the shipped picture. Throws the
// database's error.
std::optional<Data> appSuggestionImage(const Models::Space& space, SQLite::DatabaseProtocol& database,
                                       const Previews::PreviewCache& previewCache);

}  // namespace quoril::ApplicationStore
