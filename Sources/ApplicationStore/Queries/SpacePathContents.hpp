#pragma once

#include "ApplicationStore/AppStore.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"

#include <optional>

namespace quoril::ApplicationStore {

// Everything behind a path at once: the space, its owner, members and items (all of the space's items, newest
// first, also for a day path), read synchronously from the store's database as separate reads. Absent when
// the space cannot be read; a failed owner, member or item read gives no owner or an empty list. Never throws.
std::optional<Database::SpaceWithItemIDs> spaceWithItemIDs(const iOSAppState::SpacePath& path, const AppStore& app);

}  // namespace quoril::ApplicationStore
