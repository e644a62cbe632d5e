#pragma once

#include "ApplicationClient/ApplicationClient.hpp"
#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "FocusClient/FocusClient.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AppIcon.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentViewingPosition.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Database {
class Database;
}

// Small edits that screens make: the application icon, the items on screen, a note, where a media or document
// attachment was left on this device, and an emoji reaction. Each returns its task at once.
namespace quoril::ApplicationStore::Command {

// A refusal of the platform is shown as it stands.
TaskHandle<void> updateAppIcon(Models::AppIcon icon, ApplicationClient::ApplicationClient application, Perform perform);

// Tell the focus client which items came on screen or left it.
TaskHandle<void> didAppear(std::vector<Identifier> itemIDs, FocusClient focus);
TaskHandle<void> didDisappear(std::vector<Identifier> itemIDs, FocusClient focus);
// The task of either, for the store to start on its own executor.
Task<void> changingVisibility(std::vector<Identifier> itemIDs, FocusClient focus, bool appeared);

// These three re-encrypt the attachment's metadata and announce it; a failure is logged, never shown, since
// the screen already holds the edit.
TaskHandle<void> updateNote(std::string name, std::string text, std::int64_t uiVersion,
                            std::optional<Models::Attachment::CompareBase> compareBase, Identifier forID,
                            Identifier deviceID, std::optional<Identifier> accountID,
                            std::shared_ptr<Database::Database> database);
// Kept per device, so each device resumes where it stopped; no timestamp clears this device's entry alone.
TaskHandle<void> updateMediaTimestamp(std::optional<Models::MediaTimestamp> timestamp, Identifier forID,
                                      Identifier deviceID, std::optional<Identifier> accountID,
                                      std::shared_ptr<Database::Database> database);
TaskHandle<void> updatePageDestination(std::optional<Models::PageDestination> destination, Identifier forID,
                                       Identifier deviceID, std::optional<Identifier> accountID,
                                       std::shared_ptr<Database::Database> database);

// Adds or takes back the signed-in user's reaction with the emoji on the item in the space. Signed out,
// nothing happens; a failure is shown described as "toggle_reaction_error_description".
TaskHandle<void> toggleItemReaction(std::string emoji, std::optional<std::int64_t> uiVersion, Identifier id,
                                    Identifier spaceID, std::optional<Models::CurrentUser> user,
                                    std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
