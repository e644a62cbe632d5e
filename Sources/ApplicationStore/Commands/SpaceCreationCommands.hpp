#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "Authentication/Authentication.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore::Command {

// Each creates the space for the signed-in user (with a timeline link unless its timeline is the account's
// own), counts it, selects it and performs its follow-up; a failure shows the creation error. Without a
// signed-in user nothing is created, but the count and the selection still happen.
TaskHandle<void> createSpaceFromIOSApp(Identifier id, std::string name, Models::Space::Theme theme,
                                       Authentication::Authentication authentication,
                                       std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> createSpaceAndOpenSmartDocument(Identifier id, std::string name, Models::Space::Theme theme,
                                                 SmartDocumentModalContent documentContent,
                                                 Authentication::Authentication authentication,
                                                 std::shared_ptr<Database::Database> database, Perform perform);
TaskHandle<void> createSpaceAndOpenConversation(Identifier id, std::string name, Models::Space::Theme theme,
                                                SmartDocumentModalContent conversationContent,
                                                Authentication::Authentication authentication,
                                                std::shared_ptr<Database::Database> database, Perform perform);
// The share extension's creation: selects nothing, and reports a failure as couldNotImportLocalAssets.
TaskHandle<void> createSpaceFromBrevant(Identifier id, std::string name, Models::Space::Theme theme,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, Perform perform);

// Queues the request for the space's e-mail address.
Task<void> createSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
