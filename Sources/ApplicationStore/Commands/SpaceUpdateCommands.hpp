#pragma once

#include "AI/ToolClient.hpp"
#include "ApplicationStore/Commands/SignInAnonymously.hpp"
#include "ApplicationStore/RunningState/RunningState.hpp"
#include "ApplicationStore/Workflows/ExposeThisMacWorkflow.hpp"
#include "Models/Spaces/Space.hpp"

namespace quoril::ApplicationStore::Command {

// A space's name, background and theme, and layout, from its screens. Each returns its task at once; a
// failure is shown as a CommandError carrying the operation's description.

// Renamed as given (neither trimmed nor checked), announced with update_space.
TaskHandle<void> updateSpaceName(std::string name, std::int64_t uiVersion, Identifier id,
                                 std::shared_ptr<Database::Database> database, Perform perform);
// No background clears it; no theme keeps the stored one. Stays on this device until the next space update.
TaskHandle<void> updateSpaceBackground(std::optional<Models::Space::Background> background,
                                       std::optional<Models::Space::Theme> theme, std::int64_t uiVersion, Identifier id,
                                       std::shared_ptr<Database::Database> database, Perform perform);
// The layout only: neither the UI version nor the queue changes.
TaskHandle<void> convertSpaceLayoutToMoodboard(Identifier id, std::shared_ptr<Database::Database> database,
                                               Perform perform);
TaskHandle<void> resetSpaceLayoutToRegular(Identifier id, std::shared_ptr<Database::Database> database,
                                           Perform perform);

// Offers this Mac to the space's conversations (its entry made afresh, keeping the tools allowed before) or
// withdraws it, in the space's encrypted metadata, announced with update_space. Nothing happens without a
// signed-in user, without the space, or when this Mac has nothing to offer.
TaskHandle<void> updateSpaceMacSharing(Identifier spaceID, bool isShared, Authentication::Authentication authentication,
                                       std::shared_ptr<Database::Database> database, RunningState runningState,
                                       ExposeThisMacWorkflow::Environment environment, Perform perform);
// Allows or withdraws one tool (with every tool of its group) for this Mac in the space, making this Mac's
// entry when it has none; the allowed names are stored sorted. A name no tool bears is still granted.
TaskHandle<void> updateSpaceMacToolAccess(Identifier spaceID, std::string toolName, bool isAllowed,
                                          Authentication::Authentication authentication,
                                          std::shared_ptr<Database::Database> database, RunningState runningState,
                                          ExposeThisMacWorkflow::Environment environment, AI::ToolClient toolClient,
                                          Perform perform);

}  // namespace quoril::ApplicationStore::Command
