#include "ApplicationStore/Reducers/PendingAssets.hpp"

#include <algorithm>

// The assets waiting for the user to pick a space. The list is shared between states: a change builds a new one,
// by copy-construction only.
namespace quoril::ApplicationStore::Rows {

void appendPendingAssets(iOSAppState& state, const std::vector<LocalAsset>& assets) {
    const auto& pending = *state.assetsReadyToBeImportedPendingSpaceSelection;
    std::vector<LocalAsset> combined;
    combined.reserve(pending.size() + assets.size());
    for (const auto& asset : pending) combined.push_back(asset);
    for (const auto& asset : assets) combined.push_back(asset);
    state.assetsReadyToBeImportedPendingSpaceSelection = std::move(combined);
}

void removeAssets(iOSAppState& state, const std::vector<LocalAsset>& assets) {
    std::vector<LocalAsset> kept;
    for (const auto& pending : *state.assetsReadyToBeImportedPendingSpaceSelection) {
        const bool removed = std::any_of(assets.begin(), assets.end(),
                                         [&pending](const LocalAsset& asset) { return asset.id() == pending.id(); });
        if (!removed) kept.push_back(pending);
    }
    if (kept.size() != state.assetsReadyToBeImportedPendingSpaceSelection->size())
        state.assetsReadyToBeImportedPendingSpaceSelection = std::move(kept);
}

}  // namespace quoril::ApplicationStore::Rows
