#pragma once

#include "ApplicationStore/Helpers/Features.hpp"
#include "ApplicationStore/State/ProcessStates.hpp"
#include "Database/Database.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Publishers/SpaceSharingPublishers.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <memory>
#include <optional>

// A space's colours, lock and who may delete it. Themes show only while the themes feature is on (every space
// shows the default theme otherwise); a lock or permission that cannot be read counts as not locked and not
// permitted.
namespace quoril::ApplicationStore {

bool isSpaceLocked(const Identifier& spaceID, Database::DatabaseProtocol& database);
// Every change of the database gives an answer, equal or not; a failed query answers false and ends.
AnyPublisher<bool, Never> isSpaceLockedPublisher(const Identifier& spaceID,
                                                 const std::shared_ptr<Database::Database>& database);
// Silent on failure.
AnyPublisher<Database::SpaceSharingInfo, Never> spaceSharingInfo(const Identifier& spaceID,
                                                                  const std::shared_ptr<Database::Database>& database);
// The feature is asked once, when called; without it the default theme is sent once and the database is not read.
AnyPublisher<Models::Space::Theme, Never> theme(const Identifier& spaceID, const Features& features,
                                                const std::shared_ptr<Database::Database>& database);
// The theme of the space the main window shows in the given state; it stays with that space.
AnyPublisher<Models::Space::Theme, Never> themeForSelectedSpace(const UIState& state, const Features& features,
                                                                const std::shared_ptr<Database::Database>& database);
AnyPublisher<Database::SpaceThemeAndBackground, Never> themeAndBackground(
    const Identifier& spaceID, const Features& features, const std::shared_ptr<Database::Database>& database);
bool canCurrentUserDeleteSpace(const Identifier& spaceID, const std::optional<Identifier>& accountID,
                               Database::DatabaseProtocol& database);
std::optional<Models::Timeline> timeline(const Identifier& spaceID, Database::DatabaseProtocol& database);

}  // namespace quoril::ApplicationStore
