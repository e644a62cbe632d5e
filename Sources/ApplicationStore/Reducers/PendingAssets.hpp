#pragma once

#include "ApplicationStore/State/iOSAppState.hpp"

#include <vector>

namespace quoril::ApplicationStore::Rows {

// The assets waiting for a space, with these added at the end, or without these (matched by id). Out of line,
// behind a header of their own: the assets' copies are compiled once, without the action catalogue.
void appendPendingAssets(iOSAppState& state, const std::vector<LocalAsset>& assets);
void removeAssets(iOSAppState& state, const std::vector<LocalAsset>& assets);

}  // namespace quoril::ApplicationStore::Rows
