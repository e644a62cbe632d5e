#include "ApplicationStore/Commands/PrepareItemsForSharing.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Helpers/SmartDocumentText.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "ApplicationStore/Workflows/CreateTimelineLinkWorkflow.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "FileSystem/PathExtension.hpp"
#include "Localization/Localization.hpp"

#include <algorithm>
#include <map>

namespace quoril::ApplicationStore {

using Localization::localized;

namespace {

using Err = PrepareItemsForSharingError;

const char* errorText(Err::Case errorCase) {
    switch (errorCase) {
        case Err::Case::missingOriginalAttachment: return "missing original attachment";
        case Err::Case::missingTimeline: return "missing timeline";
    }
    return "";
}

// The space's share link, made when the space has none; none for the account's space and on any failure.
// The read and the creation are one transaction, so that two shares of one space at once make one link.
std::optional<Models::TimelineLink> timelineLinkForSharing(const Identifier& spaceID, Database::Database& database) {
    try {
        return database.inTransaction([&](SQLite::DatabaseProtocol& transaction) -> std::optional<Models::TimelineLink> {
            const auto timeline = Database::TimelineTable::getForSpaceID(spaceID, transaction);
            if (!timeline) throw Err(Err::Case::missingTimeline);
            if (timeline->isAccountTimeline) return std::nullopt;
            if (auto link = Database::TimelineLinkTable::getForTimelineID(timeline->id, transaction)) return link;
            return CreateTimelineLinkWorkflow::run(spaceID, transaction);
        });
    } catch (...) {
        return std::nullopt;
    }
}

URL fileURL(const FileURL& file) {
    return URL::fileURLWithPath(file.path().string(), false);
}

// Writes the text to tmp/<attachment>/<name>.<extension>: the directory is the attachment's, so that two
// texts of one name are two files; the receiver sees the name.
URL writeShared(const FileSystem& fileSystem, const Models::Attachment& original, std::string name,
                std::string_view extension, std::string_view text) {
    const std::string directory = original.id.base64URLEncodedString();
    if (name.empty()) name = directory;
    fileSystem.createTemporaryDirectory(directory);
    const FileURL file = fileSystem.directoryURL("tmp")
                             .appending(directory, true)
                             .appending(appendingPathExtension(name, extension), false);
    fileSystem.writeText(text, file);
    return fileURL(file);
}

std::optional<URL> sharedContent(const FileSystem& fileSystem, const Models::Attachment& original) {
    const auto type = original.encryptedMetadata.type();
    if (const auto* link = type.as<Models::AttachmentEncryptedMetadataType::Link>()) return link->url;
    if (const auto* note = type.as<Models::AttachmentEncryptedMetadataType::Note>()) {
        return writeShared(fileSystem, original, normalizedFileName(note->name), "txt", note->text);
    }
    if (const auto document = original.smartDocument()) {
        std::string name = document->name ? normalizedFileName(*document->name) : std::string();
        if (name.empty()) {
            name = localized(original.isConversation() ? "conversation_default_name" : "smart_document_default_name");
        }
        const std::string shared =
            text(*document, [](const Models::SmartDocument::ToolCall&) { return std::optional<std::string>(); });
        return writeShared(fileSystem, original, name, "md", shared);
    }
    if (original.file && original.file->relativePath) {
        return fileURL(fileSystem.fileURL(*original.file->relativePath));
    }
    return std::nullopt;
}

Task<void> prepare(std::vector<Identifier> itemIDs, Identifier spaceID, std::optional<Models::DayDate> day,
                   Authentication::Authentication authentication, std::shared_ptr<Database::Database> database,
                   FileSystem fileSystem, LocalEnvironment::SettingsStore settingsStore, Command::Perform perform) {
    if (itemIDs.empty()) co_return;
    const auto link = timelineLinkForSharing(spaceID, *database);
    const auto account = authentication.currentAccount();
    const std::optional<std::string> shareCode = account ? account->shareCode : std::nullopt;
    std::vector<ItemToShare> shared;
    std::map<Identifier, Err::Case> failures;
    try {
        for (const auto& itemID : itemIDs) {
            std::optional<URL> throughLink;
            if (link) {
                throughLink = AppURL(AppURL::TimelineLinkToItem{link->id, itemID, link->symmetricKey, shareCode})
                                  .url(settingsStore);
            }
            const URL direct = AppURL(AppURL::DirectLinkToItemInSpace{spaceID, itemID}).url(settingsStore);
            const auto attachments = Database::AttachmentTable::getAllForItemID(itemID, *database);
            const auto original = std::find_if(attachments.begin(), attachments.end(),
                                               [](const Models::Attachment& attachment) { return !attachment.parentID; });
            if (original == attachments.end()) {
                failures.emplace(itemID, Err::Case::missingOriginalAttachment);
                continue;
            }
            shared.emplace_back(itemID, spaceID, day, sharedContent(fileSystem, *original), throughLink, direct);
        }
    } catch (...) {
        Command::showCommandError(perform, std::current_exception(), "prepare_items_for_sharing_error_description");
        co_return;
    }
    Command::perform(perform, iOSAppAction::DidCreateItemsToShare{std::move(shared)});
    static const Logger log = Logs::makeLog("prepare-items-for-sharing");
    for (const auto& [itemID, errorCase] : failures) {
        log.error("could not share item",
                  {logPublic("id", itemID.base64URLEncodedString()), logPublic("error", errorText(errorCase))});
    }
}

}  // namespace

PrepareItemsForSharingError::PrepareItemsForSharingError(Case errorCase)
    : Error("PrepareItemsForSharingError", static_cast<std::int64_t>(errorCase), errorText(errorCase)),
      case_(errorCase) {}

namespace Command {

TaskHandle<void> prepareItemsForSharing(std::vector<Identifier> itemIDs, Identifier spaceID,
                                        std::optional<Models::DayDate> day,
                                        Authentication::Authentication authentication,
                                        std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                        LocalEnvironment::SettingsStore settingsStore, Perform perform) {
    return startTask(prepare, std::move(itemIDs), std::move(spaceID), std::move(day), std::move(authentication),
                     std::move(database), std::move(fileSystem), std::move(settingsStore), std::move(perform));
}

}  // namespace Command
}  // namespace quoril::ApplicationStore
