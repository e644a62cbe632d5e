#include "ApplicationStore/Commands/ItemCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/DeletionCommands.hpp"
#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/LocalDeletionWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "Localization/Localization.hpp"

#include <algorithm>

namespace quoril::ApplicationStore::Command {

namespace {

// The first attachment without a parent, in the order read.
const Models::Attachment* original(const std::vector<Models::Attachment>& attachments) {
    const auto found = std::find_if(attachments.begin(), attachments.end(),
                                    [](const Models::Attachment& attachment) { return attachment.isOriginal(); });
    return found == attachments.end() ? nullptr : &*found;
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// The text without its line-break scalars; the text is valid UTF-8 (it went through the trim).
std::string withoutLineBreaks(const std::string& text) {
    std::string kept;
    for (std::size_t index = 0; index < text.size();) {
        const auto lead = static_cast<unsigned char>(text[index]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const auto end = std::min(text.size(), index + length);
        char32_t scalar = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t next = index + 1; next < end; ++next) {
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
        }
        if (!isLineBreak(scalar)) kept.append(text, index, end - index);
        index = end;
    }
    return kept;
}

// Runs the step; a failure goes to the user with the key. True when it succeeded.
template <typename Step>
bool shownOnFailure(Step&& step, const Perform& perform, std::string_view key) {
    try {
        step();
        return true;
    } catch (...) {
        showCommandError(perform, std::current_exception(), key);
        return false;
    }
}

void deselect(const std::vector<Identifier>& ids, const Perform& perform) {
    for (const auto& id : ids) perform(iOSAppAction(iOSAppAction::DeselectItem{id}));
}

// Purges the items that no space holds any more; a failure goes to the user with the key.
Task<void> purge(std::vector<Identifier> ids, FileSystem fileSystem, LocalDeletionClients clients,
                 std::shared_ptr<Database::Database> database, Perform perform, std::string_view key) {
    std::exception_ptr failure;
    try {
        auto purging =
            DeleteItemsIfNeededWorkflow::run(std::move(ids), std::move(fileSystem), std::move(clients), database);
        co_await std::move(purging);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, key);
}

constexpr std::string_view removeItemsKey = "remove_items_from_space_error_description";

}  // namespace

Task<void> downloadItemLocalCopy(Identifier itemID, std::shared_ptr<Database::Database> database, Perform perform) {
    constexpr std::string_view key = "download_item_local_copy_error_description";
    std::vector<Models::Attachment> attachments;
    if (!shownOnFailure([&] { attachments = Database::AttachmentTable::getAllForItemID(itemID, *database); }, perform,
                        key)) {
        co_return;
    }
    const auto& log = Logs::database();
    const auto* originalAttachment = original(attachments);
    if (!originalAttachment) {
        log.error("missing original attachment for item", {logPublic("itemID", itemID.description())});
        co_return;
    }
    if (!originalAttachment->file) {
        log.error("attachment is not a file", {logPublic("attachmentID", originalAttachment->id.description())});
        co_return;
    }
    const auto& file = *originalAttachment->file;
    if (file.state != Models::AttachmentFile::State::complete) {
        log.error("file cannot be downloaded", {logPublic("attachmentFileID", file.id.description())});
        co_return;
    }
    if (file.relativePath) {
        log.error("file does not need a download", {logPublic("attachmentFileID", file.id.description())});
        co_return;
    }
    if (!shownOnFailure([&] { Database::AttachmentFileNeedingDownloadTable::insertUserInitiated(file.id, *database); },
                        perform, key)) {
        co_return;
    }

    std::vector<Models::AttachmentFileNeedingDownload> thumbnails;
    for (const auto& attachment : attachments) {
        if (!attachment.isDefaultThumbnail() && !attachment.isLowQualityThumbnail()) continue;
        if (!attachment.file || attachment.file->state != Models::AttachmentFile::State::complete ||
            attachment.file->relativePath) {
            continue;
        }
        if (auto entry = Database::AttachmentFileNeedingDownloadTable::userInitialiated(attachment)) {
            thumbnails.push_back(std::move(*entry));
        }
    }
    if (thumbnails.empty()) co_return;
    try {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const auto& entry : thumbnails) {
                Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite(entry, transaction);
            }
        });
    } catch (...) {
        // The original is queued; the thumbnails come with the next request or the background queue.
    }
}

Task<void> markAttachmentsAsViewed(std::unordered_set<Identifier> ids, Date date,
                                   std::shared_ptr<Database::Database> database) {
    if (ids.empty()) co_return;
    try {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const auto& id : ids) Database::AttachmentTable::set(date, id, transaction);
        });
    } catch (...) {
        Logs::makeLog("mark-attachment-as-viewed")
            .error("could not mark attachments as viewed",
                   {logPublic("error", HTTPClient::errorText(std::current_exception()))});
    }
}

Task<void> moveItemsToSpace(std::vector<Identifier> ids, Identifier originSpaceID,
                            std::optional<Models::DayDate> originDay, Identifier destinationSpaceID,
                            Models::DayDate destinationDay, std::shared_ptr<Database::Database> database,
                            Perform perform) {
    // Adding members that are members already changes nothing, and the removal that follows would then take
    // the items out of the very place they were to stay in.
    if (originSpaceID == destinationSpaceID && (!originDay || *originDay == destinationDay)) co_return;
    shownOnFailure(
        [&] {
            database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                AddItemsToSpaceWorkflow::run(ids, destinationSpaceID, destinationDay, transaction);
                if (!originDay) {
                    RemoveItemsFromSpaceWorkflow::run(ids, originSpaceID, transaction);
                    return;
                }
                UpdateItemMembershipMetadataWorkflow::add(destinationDay, destinationSpaceID, ids, transaction);
                RemoveItemsFromDayWorkflow::run(ids, *originDay, originSpaceID, transaction);
            });
        },
        perform, "move_items_to_space_error_description");
}

Task<void> createSpaceAndMoveItems(std::vector<Identifier> ids, Identifier from, std::optional<Models::DayDate> fromDay,
                                   std::string name, Models::Space::Theme theme, Models::DayDate day,
                                   Authentication::Authentication authentication,
                                   std::shared_ptr<Database::Database> database, Perform perform) {
    deselect(ids, perform);
    const auto spaceID = Workflow::newIdentifier();
    auto creation =
        createSpaceFromIOSApp(spaceID, std::move(name), theme, std::move(authentication), database, perform);
    // The creation shows its own failure; the move then fails on the missing space and says so too.
    const auto created = co_await creation.result();
    (void)created;
    auto moving =
        database->inTransactionAsync([ids, from, fromDay, spaceID, day](SQLite::DatabaseProtocol& transaction) {
            AddItemsToSpaceWorkflow::run(ids, spaceID, day, transaction);
            if (fromDay) {
                RemoveItemsFromDayWorkflow::run(ids, *fromDay, from, transaction);
            } else {
                RemoveItemsFromSpaceWorkflow::run(ids, from, transaction);
            }
        });
    std::exception_ptr failure;
    try {
        co_await std::move(moving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) showCommandError(perform, failure, "move_items_to_space_error_description");
}

Task<void> removeItemsFromDay(std::vector<Identifier> ids, Models::DayDate day, Identifier spaceID,
                              std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                              HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                              SpotlightClient::SpotlightClient spotlight, Perform perform) {
    deselect(ids, perform);
    if (ids.empty()) co_return;
    std::vector<Identifier> removed;
    if (!shownOnFailure(
            [&] {
                removed = database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    return RemoveItemsFromDayWorkflow::run(ids, day, spaceID, transaction);
                });
            },
            perform, removeItemsKey)) {
        co_return;
    }
    if (removed.empty()) co_return;
    auto purging = purge(std::move(removed), std::move(fileSystem),
                         localDeletionClients(httpClient, importClient, spotlight), database, perform, removeItemsKey);
    co_await std::move(purging);
}

Task<void> removeItemsFromSpace(std::vector<Identifier> ids, Identifier spaceID,
                                std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                HTTPClient::HTTPClient httpClient, ImportClient::ImportClient importClient,
                                SpotlightClient::SpotlightClient spotlight, Perform perform) {
    deselect(ids, perform);
    if (!shownOnFailure([&] { RemoveItemsFromSpaceWorkflow::run(ids, spaceID, *database); }, perform, removeItemsKey)) {
        co_return;
    }
    if (ids.empty()) co_return;
    auto purging = purge(std::move(ids), std::move(fileSystem),
                         localDeletionClients(httpClient, importClient, spotlight), database, perform, removeItemsKey);
    co_await std::move(purging);
}

std::string_view RenameItemErrorTraits::caseName(Case errorCase) noexcept {
    switch (errorCase) {
        case Case::missingCurrentDevice: return "missingCurrentDevice";
        case Case::missingOriginalAttachment: return "missingOriginalAttachment";
    }
    return "unknown";
}

std::optional<std::string> RenameItemError::failureReason() const {
    switch (errorCase()) {
        case Case::missingCurrentDevice:
            return Localization::localized("rename_item_error_missing_current_device_reason");
        case Case::missingOriginalAttachment:
            return Localization::localized("rename_item_error_missing_original_attachment_reason");
    }
    return std::nullopt;
}

Task<void> renameItem(std::string name, std::int64_t uiVersion, Identifier id,
                      Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                      FileSystem fileSystem, Perform perform) {
    shownOnFailure(
        [&] {
            const auto device = authentication.currentDevice();
            if (!device) throw RenameItemError(RenameItemError::Case::missingCurrentDevice);
            const auto attachments = Database::AttachmentTable::getAllForItemID(id, *database);
            const auto* attachment = original(attachments);
            if (!attachment) throw RenameItemError(RenameItemError::Case::missingOriginalAttachment);
            const auto account = authentication.currentAccount();
            const std::optional<Identifier> accountID = account ? std::optional(account->id) : std::nullopt;
            const auto type = attachment->encryptedMetadata.type();
            const auto renameDocument = [&](Models::SmartDocument document) {
                document.name = name;
                database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    UpdateAttachmentWorkflow::update(document, attachment->id, device->id, accountID, false,
                                                     transaction);
                });
            };
            using Type = Models::AttachmentEncryptedMetadataType;
            if (type.as<Type::File>()) {
                if (!attachment->file) return;
                // The workflow opens its own transaction, so that it can move the file back when it fails.
                UpdateAttachmentWorkflow::updateFileName(name, attachment->id, device->id, accountID, false, *database,
                                                         fileSystem);
            } else if (type.as<Type::Link>()) {
                const auto title = withoutLineBreaks(trimmingWhitespacesAndNewlines(name));
                database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    UpdateAttachmentWorkflow::updateLinkTitle(title, uiVersion, attachment->id, device->id, accountID,
                                                              false, transaction);
                });
            } else if (const auto* note = type.as<Type::Note>()) {
                database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
                    UpdateAttachmentWorkflow::updateNote(name, note->text, uiVersion, attachment->compareBase,
                                                         attachment->id, device->id, accountID, transaction);
                });
            } else if (const auto* brainstorm = type.as<Type::Brainstorm>()) {
                renameDocument(brainstorm->document);
            } else if (const auto* conversation = type.as<Type::Conversation>()) {
                renameDocument(conversation->document);
            }
        },
        perform, "rename_item_error_description");
    co_return;
}

Task<void> requestAttachmentProcessing(std::vector<Identifier> attachmentIDs,
                                       Models::AttachmentNeedingProcessing::Kind kind,
                                       std::shared_ptr<Database::Database> database) {
    try {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const auto& id : attachmentIDs) {
                const Models::AttachmentNeedingProcessing job{id, kind, Workflow::now()};
                Database::AttachmentNeedingProcessingTable::insertOrIgnore(job, transaction);
            }
        });
    } catch (...) {
        Logs::makeLog("request-attachment-processing")
            .error(std::string(Models::AttachmentNeedingProcessing::rawValue(kind)),
                   {logPublic("error", HTTPClient::errorText(std::current_exception()))});
    }
    co_return;
}

}  // namespace quoril::ApplicationStore::Command
