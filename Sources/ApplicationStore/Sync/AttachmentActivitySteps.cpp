#include "ApplicationStore/Sync/AttachmentActivitySteps.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"

#include "ApplicationStore/Helpers/AttachmentNames.hpp"
#include "ApplicationStore/Sync/Merge.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/StreamingRemoteTurnTable.hpp"
#include "Encryption/Symmetric.hpp"

#include <filesystem>

namespace quoril::ApplicationStore::AttachmentActivitySteps {

namespace {

using Models::Attachment;
using Models::AttachmentEncryptedMetadata;
using Models::AttachmentEncryptedMetadataType;
using SQLite::DatabaseProtocol;

std::optional<std::string> fileName(const AttachmentEncryptedMetadata& metadata) {
    auto type = metadata.type();
    const auto* file = type.as<AttachmentEncryptedMetadataType::File>();
    if (!file) return std::nullopt;
    return file->name;
}

Attachment newAttachment(const Step& step, Data attachmentKey, Models::AttachmentMetadata metadata,
                         AttachmentEncryptedMetadata encryptedMetadata, std::optional<Models::AttachmentFile> file) {
    const auto& remote = step.remote;
    const bool periodic = encryptedMetadata.isSupportedIntegration();
    Attachment::CompareBase base{metadata, encryptedMetadata, remote.links};
    return Attachment{.id = remote.id,
                      .itemID = remote.itemID,
                      .createdByDeviceID = remote.createdByDeviceID,
                      .createdByAccountID = remote.createdByAccountID,
                      .lastUpdatedByDeviceID = step.updatedByDeviceID,
                      .lastUpdatedByAccountID = step.updatedByAccountID,
                      .parentID = remote.parentID,
                      .generation = remote.generation,
                      .key = std::move(attachmentKey),
                      .metadata = std::move(metadata),
                      .encryptedMetadata = std::move(encryptedMetadata),
                      .uploadEncodingState = Attachment::UploadEncodingState::finished,
                      .createdAt = remote.insertedAt,
                      .updatedAt = remote.updatedAt,
                      .localViewedAt = std::nullopt,
                      .needsPeriodicUpdate = periodic,
                      .file = std::move(file),
                      .compareBase = std::move(base),
                      .uiVersion = 1,
                      .links = remote.links};
}

// The local copy follows a name the server changed. A name that cannot be a file name here is not taken: the
// attachment keeps its local name (and sends it back). Moving again after a rolled-back attempt finds the file
// already at its new place and counts that as done.
std::optional<std::string> renameLocalFile(const Step& step, const Attachment& stored, Attachment& merged) {
    if (!stored.file || !stored.file->relativePath) return std::nullopt;
    const auto storedName = fileName(stored.encryptedMetadata);
    const auto newName = fileName(merged.encryptedMetadata);
    if (!storedName || !newName || *storedName == *newName) return std::nullopt;
    if (!isSafeFileName(*newName)) {
        auto json = merged.encryptedMetadata.toJSON();
        json.set("name", JSON(*storedName));
        merged.encryptedMetadata = AttachmentEncryptedMetadata::fromNormalizedJSON(std::move(json));
        return std::nullopt;
    }
    const auto id = stored.id.base64URLEncodedString();
    const auto itemID = stored.itemID.base64URLEncodedString();
    const auto source = step.fileSystem.urlForAttachment(id, itemID, *storedName);
    const auto destination = step.fileSystem.urlForAttachment(id, itemID, *newName);
    std::error_code error;
    const bool alreadyMoved =
        !std::filesystem::exists(source.path(), error) && std::filesystem::exists(destination.path(), error);
    if (!alreadyMoved) step.fileSystem.moveItem(source, destination);
    return step.fileSystem.relativePath(destination);
}

}  // namespace

bool isSafeFileName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool fileDidComplete(const std::optional<Attachment>& stored, const std::optional<Models::AttachmentFile>& newFile) {
    using State = Models::AttachmentFile::State;
    if (!stored || !stored->file || stored->file->state == State::complete || !newFile) return false;
    return newFile->state == State::complete;
}

std::optional<Models::OutgoingActivity> outgoingAttachmentUpdate(const Attachment& attachment, bool needsUpdate,
                                                                 const Models::CurrentUser& user, const Data& itemKey) {
    if (!needsUpdate) return std::nullopt;
    const auto encryptedKey = Encryption::Symmetric::encrypt(attachment.key, itemKey);
    const auto encryptedMetadata = Encryption::Symmetric::encrypt(
        ActivitySupport::jsonBytes(attachment.encryptedMetadata.toJSON()), attachment.key);
    Models::OutgoingDeviceActivity::UpdateAttachment payload{
        .attachment = attachment.remoteAttachment(encryptedKey, encryptedMetadata),
        .notifyOtherDevicesOnThisAccount = false,
        .skipNotifications = false};
    return Models::OutgoingActivity(Models::OutgoingDeviceActivity(
        Workflow::newIdentifier(), user.device().id, Models::OutgoingDeviceActivity::Type{std::move(payload)}, 0, false,
        Workflow::now()));
}

std::optional<Identifier> applyAttachment(const Step& step, DatabaseProtocol& database) {
    const auto& remote = step.remote;
    auto attachmentKey = Encryption::Symmetric::decrypt(remote.encryptedKey, step.itemKey);
    const auto plaintext = Encryption::Symmetric::decrypt(remote.encryptedMetadata, attachmentKey);
    auto metadata = Models::AttachmentMetadata::fromJSON(remote.metadata);
    std::optional<Models::AttachmentFile> newFile;
    if (remote.file) newFile = attachmentFile(*remote.file, metadata);
    auto encryptedMetadata = AttachmentEncryptedMetadata::fromJSON(ActivitySupport::jsonFromBytes(plaintext));

    const auto stored = Database::AttachmentTable::getForID(remote.id, database);
    const bool completed = fileDidComplete(stored, newFile);

    Attachment attachment =
        stored ? Merge::attachments(*stored, remote, step.updatedByDeviceID, step.updatedByAccountID).value
               : newAttachment(step, attachmentKey, metadata, encryptedMetadata, newFile);
    std::optional<std::string> newRelativePath;
    if (stored) newRelativePath = renameLocalFile(step, *stored, attachment);
    // The merge's flag, read again after a refused name has been put back.
    const bool needsUpdate = stored && attachment.hasLocalChanges();

    const auto outgoing = outgoingAttachmentUpdate(attachment, needsUpdate, step.user, step.itemKey);
    Database::AttachmentTable::upsert(attachment, database);
    Database::AttachmentTable::updateLinks(attachment.links, attachment.id, std::nullopt, database);
    if (!attachment.hasLocalChanges()) {
        Database::OutgoingActivityTable::deletePendingUpdateAttachment(attachment.id, step.user.device().id, database);
    }
    if (newRelativePath) Database::AttachmentFileTable::update(newRelativePath, attachment.id, database);
    if (outgoing) Database::OutgoingActivityTable::insertAndCompact(*outgoing, database);
    if (auto row = step.downloadPolicy.download(attachment, maxDownloadSize)) {
        Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite(*row, database);
    }
    try {
        const auto document = attachment.smartDocument();
        Database::StreamingRemoteTurnTable::deleteWithTurnIDs(
            document ? document->terminalTurnIDs() : std::vector<Identifier>{}, database);
    } catch (...) {
        // Clearing streamed turns is housekeeping; the attachment is applied either way.
    }
    if (completed && newFile) return newFile->id;
    return std::nullopt;
}

}  // namespace quoril::ApplicationStore::AttachmentActivitySteps
