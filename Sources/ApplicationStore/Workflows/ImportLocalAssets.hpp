#pragma once

#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace quoril::ApplicationStore {

// Imports every asset into the space at once, one child task each, and returns when all have ended. Each
// failed asset reaches onError once, as AppError.importAssetError naming it; onError is called from the
// child tasks. Never throws.
Task<void> importLocalAssetsConcurrently(std::vector<LocalAsset> assets, Identifier spaceID,
                                         std::optional<Models::DayDate> day, ImportClient::ImportClient importClient,
                                         std::function<void(Error)> onError);

// Splits the list, keeping its order: the assets without a parent start new items and are imported on the day
// first; when they have all ended, the assets with a parent are imported on no day.
Task<void> importPrimariesThenChildren(std::vector<LocalAsset> assets, Identifier spaceID,
                                       std::optional<Models::DayDate> day, ImportClient::ImportClient importClient,
                                       std::function<void(Error)> onError);

}  // namespace quoril::ApplicationStore
