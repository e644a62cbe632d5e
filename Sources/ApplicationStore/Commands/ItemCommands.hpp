#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Authentication/Authentication.hpp"
#include "FileSystem/FileSystem.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "Identifier/Identifier.hpp"
#include "ImportClient/ImportClient.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Date.hpp"
#include "SpotlightClient/SpotlightClient.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quoril::Database {
class Database;
}

// The commands of the item screens: moving, removing, renaming, asking for a local copy, marking as viewed
// and asking for background processing. Each is an asynchronous function that never fails: a failure is
// shown (or, for the last two, logged) inside.
namespace quoril::ApplicationStore::Command {

// Queues the item's original file, and its missing or low-quality thumbnails, for a download the user asked
// for. A file that is not complete or already here is only logged ("database-side-effect"). Failure:
// "download_item_local_copy_error_description".
Task<void> downloadItemLocalCopy(Identifier itemID, std::shared_ptr<Database::Database> database, Perform perform);

// Records the first view of each attachment at the date, all or none; a failure is only logged
// ("mark-attachment-as-viewed").
Task<void> markAttachmentsAsViewed(std::unordered_set<Identifier> ids, Date date,
                                   std::shared_ptr<Database::Database> database);

// Moves the items out of the origin space (or only off its day) into the destination space on the day, with
// every change announced, in one transaction. A move to where the items already are (the same space with no
// origin day, or the same day of the same space) changes nothing. Failure: "move_items_to_space_error_description".
Task<void> moveItemsToSpace(std::vector<Identifier> ids, Identifier originSpaceID,
                            std::optional<Models::DayDate> originDay, Identifier destinationSpaceID,
                            Models::DayDate destinationDay, std::shared_ptr<Database::Database> database,
                            Perform perform);

// Deselects the items, creates a space as the app's own creation does (which reports its own failure), then moves
// the items out of the origin space (or only off its day) into it on the day, in one transaction. Failure, also
// when the space could not be made: "move_items_to_space_error_description".
Task<void> createSpaceAndMoveItems(std::vector<Identifier> ids, Identifier from, std::optional<Models::DayDate> fromDay,
                                   std::string name, Models::Space::Theme theme, Models::DayDate day,
                                   Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, Perform perform);

// Deselect the items, take them off the day (those then on no day leave the space) or out of the space, and
// purge from this device those that no space holds any more. Failures of either:
// "remove_items_from_space_error_description".
Task<void> removeItemsFromDay(std::vector<Identifier> ids, Models::DayDate day, Identifier spaceID,
                              std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                              HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                              SpotlightClient::SpotlightClient spotlight, Perform perform);
Task<void> removeItemsFromSpace(std::vector<Identifier> ids, Identifier spaceID,
                                std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                                SpotlightClient::SpotlightClient spotlight, Perform perform);

// Why an item cannot be renamed; its failure reason is the localized text of the case's key.
struct RenameItemErrorTraits {
    enum class Case { missingCurrentDevice, missingOriginalAttachment };
    static constexpr std::string_view domain = "RenameItemError";
    static std::string_view caseName(Case errorCase) noexcept;
};
class RenameItemError : public WorkflowError<RenameItemErrorTraits>, public LocalizedError {
public:
    using WorkflowError::WorkflowError;
    std::optional<std::string> failureReason() const override;
};

// Renames the item's original attachment as what it holds: a stored file, a link's title (trimmed, line
// breaks removed), a note's or a smart document's name. Other kinds stay as they are. Failure:
// "rename_item_error_description".
Task<void> renameItem(std::string name, std::int64_t uiVersion, Identifier id,
                      Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                      FileSystem fileSystem, Perform perform);

// Queues one processing job of the kind per attachment, all or none; a job already queued keeps its time. A
// failure is only logged ("request-attachment-processing").
Task<void> requestAttachmentProcessing(std::vector<Identifier> attachmentIDs,
                                       Models::AttachmentNeedingProcessing::Kind kind,
                                       std::shared_ptr<Database::Database> database);

}  // namespace quoril::ApplicationStore::Command
