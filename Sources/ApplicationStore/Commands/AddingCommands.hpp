#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Helpers/LinkExtractor.hpp"
#include "Authentication/Authentication.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore::Command {

// Makes the account a member of the space; a failure is shown as it stands.
TaskHandle<void> addAccount(Identifier accountID, Identifier spaceID, std::shared_ptr<Database::Database> database,
                            Perform perform);
TaskHandle<void> addItemsToSpace(std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
                                 std::shared_ptr<Database::Database> database, Perform perform);
// Creates the space (as createSpaceFromIOSApp, waited for), then adds the items to it whatever the creation
// gave.
TaskHandle<void> createSpaceAndAddItems(std::vector<Identifier> ids, std::string name, Models::Space::Theme theme,
                                        Models::DayDate day, Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, Perform perform);
// One transaction: the items become members, the members are put on the day, and the copy is counted.
TaskHandle<void> copyItemsToSpace(std::vector<Identifier> ids, Identifier spaceID, Models::DayDate day,
                                  std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> showCopyItemsToSpaceModal(std::vector<Identifier> ids, Perform perform);
// The same copy into the account space on today's or tomorrow's day; without an account space, nothing.
TaskHandle<void> copyItemsToToday(std::vector<Identifier> ids, std::shared_ptr<Database::Database> database,
                                  Perform perform);
TaskHandle<void> copyItemsToTomorrow(std::vector<Identifier> ids, std::shared_ptr<Database::Database> database,
                                     Perform perform);
// Asks the store to import what the text becomes: its links, with a note of the text when more than links is
// in it, or one note (localAssetsFromText). Started by the caller; cannot fail.
Task<void> addLinksOrNote(std::string text, LinkExtractor linkExtractor, Perform perform);

}  // namespace quoril::ApplicationStore::Command
