#pragma once

// What an installation's own workflows leave behind when the user adds a note or a file, and the note's editor,
// for the scenarios and figures that run installations through the server binary.
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"
#include "EndToEnd/Installation.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace quoril::ApplicationStore::Testing {

inline Date currentDate() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

inline SQLite::Arguments idArgument(const Identifier& id) {
    return {{"id", SQLite::SQLiteValue::text(id.base64URLEncodedString())}};
}

// A new, empty item of the installation's user, stored and queued for the server as created; its key.
inline Models::Item newItem(Installation& installation) {
    return storeNewItem(*installation.database, installation.user(), currentDate());
}

// What the import of a note or a file leaves behind on the installation that adds it (that part of the
// application is not built yet): the item in the space, queued for the server, and the upload of its attachment
// whose body replays the item's creation and carries the attachment and its content.
struct Imported {
    Identifier itemID;
    Identifier attachmentID;
    Models::Upload upload;
};

inline Imported import(Installation& installation, const Identifier& spaceID, Models::AttachmentMetadata metadata,
                       const Models::AttachmentEncryptedMetadata& encryptedMetadata, const Data* content) {
    auto& database = *installation.database;
    const auto user = installation.user();
    const Identifier deviceID = user.device().id;
    const Identifier accountID = user.account()->id;
    const Models::Item item = newItem(installation);
    const Date now = item.localCreatedAt;
    AddItemsToSpaceWorkflow::run({item.id}, spaceID, Models::DayDate::fromString("2026-12-18"), database);
    std::optional<Models::OutgoingTimelineActivity::AddItemToSpace> added;
    for (const auto& activity : Database::OutgoingActivityTable::getAll(database)) {
        if (activity.event() != "add_item_to_space") continue;
        auto payload = Models::OutgoingTimelineActivity::AddItemToSpace::fromWire(activity.json());
        if (payload.id == item.id) added = payload;
    }
    if (!added) throw std::logic_error("the item was not queued for its space");

    const auto space = *Database::SpaceTable::getForID(spaceID, database);
    const auto timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, database);
    const auto keyPair = *Database::SpaceKeyPairTable::getForID(added->targetPublicKeyID, database);
    std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter;
    std::optional<Models::RemoteAttachmentFile> file;
    const Identifier attachmentID = Identifier::random(16);
    Data attachmentKey = Encryption::Symmetric::makeKey();
    if (content) {
        encrypter = Encryption::AsyncStreamEncrypter::make(*content, 65536 + 17);
        attachmentKey = encrypter->key();
        file = Models::RemoteAttachmentFile{attachmentID,
                                            "application/octet-stream",
                                            static_cast<std::int64_t>(content->size()),
                                            "incomplete",
                                            encrypter->chunkCount(),
                                            encrypter->maxChunkSize(),
                                            encrypter->header(),
                                            now};
    }
    HTTPClient::UploadEncoder::Content body{
        .deviceID = deviceID,
        .timeline = {timelineID, 0, space.remoteSpace(std::nullopt), accountID, std::nullopt},
        .timelineLinkInfo = std::nullopt,
        .space = space.remoteSpace(std::nullopt),
        .spacePublicKey = keyPair.remotePublicKey(),
        .encryptedSpacePrivateKey = {Identifier::random(16), keyPair.id,
                                     Encryption::PublicBox::seal(keyPair.privateKey,
                                                                 user.account()->sealingKeyPair.publicKey)},
        .item = {item.id, deviceID, accountID, std::nullopt, 0, now, std::nullopt},
        .metadata = added->metadata.value_or(JSON::dictionary()),
        .encryptedItemKey = added->encryptedItemKey,
        .attachment = {
            attachmentID,
            item.id,
            deviceID,
            accountID,
            std::nullopt,
            0,
            Encryption::Symmetric::encrypt(attachmentKey, item.key),
            metadata.json(),
            Encryption::Symmetric::encrypt(ActivitySupport::jsonBytes(encryptedMetadata.toJSON()), attachmentKey),
            file,
            now,
            now,
            std::nullopt,
            {}}};

    const FileSystem fileSystem = installation.environment.fileSystem();
    const Identifier uploadID = Identifier::random(16);
    fileSystem.createDirectoryForUpload(uploadID.description(), attachmentID.description(), item.id.description());
    const auto bodyURL =
        fileSystem.urlForUpload(uploadID.description(), attachmentID.description(), item.id.description());
    {
        std::ofstream out(bodyURL.path(), std::ios::binary);
        const auto write = [&out](const Data& bytes) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        if (encrypter) {
            auto frames = HTTPClient::UploadEncoder::encodedFileAttachment(encrypter, body);
            while (auto frame = MainLoop::runUntilComplete(frames->next())) write(*frame);
        } else {
            write(MainLoop::runUntilComplete(HTTPClient::UploadEncoder::encodedAttachment(body)));
        }
    }
    const Models::Upload upload{
        .id = uploadID,
        .attachmentID = attachmentID,
        .itemID = item.id,
        .encryptedFileSize = static_cast<std::int64_t>(std::filesystem::file_size(bodyURL.path())),
        .encryptedKey = Encryption::Symmetric::encrypt(attachmentKey, item.key),
        .relativePath = fileSystem.relativePath(bodyURL),
        .encryptionMetadata = std::nullopt,
        .createdAt = now,
        .nextAttemptAt = now};
    return {item.id, attachmentID, upload};
}

// The text of a note's metadata, or nothing for another kind.
inline std::optional<std::string> noteTextOf(const Models::AttachmentEncryptedMetadata& metadata) {
    const auto type = metadata.type();
    const auto* note = type.as<Models::AttachmentEncryptedMetadataType::Note>();
    if (!note) return std::nullopt;
    return note->text;
}

// The note's text as the installation holds it, or nothing.
inline std::optional<std::string> noteText(Installation& installation, const Identifier& attachmentID) {
    auto attachment = Database::AttachmentTable::getForID(attachmentID, *installation.database);
    if (!attachment) return std::nullopt;
    return noteTextOf(attachment->encryptedMetadata);
}

// The note's text as the server last confirmed it to the installation (its compare base), or nothing.
inline std::optional<std::string> confirmedNoteText(Installation& installation, const Identifier& attachmentID) {
    auto attachment = Database::AttachmentTable::getForID(attachmentID, *installation.database);
    if (!attachment || !attachment->compareBase) return std::nullopt;
    return noteTextOf(attachment->compareBase->encryptedMetadata);
}

// The note edited in the installation's editor: from the text it shows, the new text.
inline void editNote(Installation& installation, const Identifier& attachmentID, const std::string& text) {
    auto attachment = *Database::AttachmentTable::getForID(attachmentID, *installation.database);
    const auto user = installation.user();
    UpdateAttachmentWorkflow::updateNote("Packing", text, attachment.uiVersion + 1, attachment.compareBase,
                                         attachmentID, user.device().id, user.account()->id, *installation.database);
}

}  // namespace quoril::ApplicationStore::Testing
