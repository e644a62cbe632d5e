#pragma once

#include "ApplicationStore/Processes/DownloadAttachmentPolicy.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <optional>

// The step of the create and update attachment activities: the server's attachment opened with the item key,
// created or merged with the stored one, stored with its file, its surviving local changes queued again and its
// download queued as the policy says.
namespace quoril::ApplicationStore::AttachmentActivitySteps {

inline constexpr std::int64_t maxDownloadSize = 5'242'880;

struct Step {
    const Models::RemoteAttachment& remote;
    const Data& itemKey;
    const std::optional<Identifier>& updatedByDeviceID;
    const std::optional<Identifier>& updatedByAccountID;
    const FileSystem& fileSystem;
    const Models::CurrentUser& user;
    const DownloadAttachmentPolicy& downloadPolicy;
};

// Runs inside the activity's nested transaction; throws what opening, decoding, merging, moving or writing throws.
// Gives the file's identifier when the stored file has just become complete.
std::optional<Identifier> applyAttachment(const Step& step, SQLite::DatabaseProtocol& database);

// True when the stored attachment's file was not complete and the server's file is.
bool fileDidComplete(const std::optional<Models::Attachment>& stored,
                     const std::optional<Models::AttachmentFile>& newFile);

// The update that sends the attachment's local changes back, sealed again with its keys; none without changes.
std::optional<Models::OutgoingActivity> outgoingAttachmentUpdate(const Models::Attachment& attachment, bool needsUpdate,
                                                                 const Models::CurrentUser& user, const Data& itemKey);

// Whether the text can be a file's name on this device: one path component of at most 255 bytes.
bool isSafeFileName(std::string_view name);

}  // namespace quoril::ApplicationStore::AttachmentActivitySteps
