#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Platform/Error/Error.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore {

// Why one item could not be prepared; only logged.
class PrepareItemsForSharingError : public Error {
public:
    enum class Case { missingOriginalAttachment, missingTimeline };
    explicit PrepareItemsForSharingError(Case errorCase);
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

namespace Command {

// In its own task: turns each item into what the share sheet hands on (its file, a text file written for a
// note or a conversation, or a link's address) with the item's direct address and its address through the
// space's share link, made on the first share of a space (never for the account's space). One
// didCreateItemsToShare with the items in order; an item without an original is left out and logged. Each
// written text goes into a directory of its own, named after the attachment, so two notes of one name never
// share a file.
TaskHandle<void> prepareItemsForSharing(std::vector<Identifier> itemIDs, Identifier spaceID,
                                        std::optional<Models::DayDate> day,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                        LocalEnvironment::SettingsStore settingsStore, Perform perform);

}  // namespace Command
}  // namespace quoril::ApplicationStore
