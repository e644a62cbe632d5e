#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "FileSystem/FileSystem.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentViewingPosition.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationStore {

struct UpdateAttachmentWorkflowErrorTraits {
    // Each case carries an identifier: the attachment (incorrectAttachmentType, missingAttachment) or its
    // item (missingItem).
    enum class Case { incorrectAttachmentType, missingAttachment, missingItem };
    static constexpr std::string_view domain = "UpdateAttachmentWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using UpdateAttachmentWorkflowError = WorkflowError<UpdateAttachmentWorkflowErrorTraits>;

// Changes that do not fit the attachment's kind.
struct UpdateLinkTitleErrorTraits {
    enum class Case { notALink };
    static constexpr std::string_view domain = "UpdateLinkTitleError";
    static std::string_view caseName(Case) noexcept { return "notALink"; }
};
using UpdateLinkTitleError = WorkflowError<UpdateLinkTitleErrorTraits>;
struct UpdateNoteNameErrorTraits {
    enum class Case { notANote };
    static constexpr std::string_view domain = "UpdateNoteNameError";
    static std::string_view caseName(Case) noexcept { return "notANote"; }
};
using UpdateNoteNameError = WorkflowError<UpdateNoteNameErrorTraits>;
struct UpdateNoteErrorTraits {
    enum class Case { compareBaseIsNotANote };
    static constexpr std::string_view domain = "UpdateNoteError";
    static std::string_view caseName(Case) noexcept { return "compareBaseIsNotANote"; }
};
using UpdateNoteError = WorkflowError<UpdateNoteErrorTraits>;

// Changes one attachment of an item. Each operation runs one update frame in a transaction: the change is
// applied to a copy; only when the links, the metadata, the encrypted metadata or the file's path differ is
// the copy written, its metadata sealed with the attachment's key, and update_attachment queued (unless a
// smart-document turn is still being answered on this device).
struct UpdateAttachmentWorkflow {
    // Edits the copy in place; may read through the transaction's handle.
    using Change = std::function<void(Models::Attachment&, SQLite::DatabaseProtocol&)>;

    static void update(const Models::SmartDocument& smartDocument, const Identifier& id, const Identifier& deviceID,
                       const std::optional<Identifier>& accountID, bool skipNotifications,
                       SQLite::DatabaseProtocol& database);
    // Moves a stored file along; when the update then fails, the file is moved back. A name that normalises
    // to nothing, "." or ".." changes nothing. Must be given the database itself, not a running transaction:
    // an outer rollback after this update's savepoint was released cannot move the file back.
    static void updateFileName(std::string_view fileName, const Identifier& id, const Identifier& deviceID,
                               const std::optional<Identifier>& accountID, bool skipNotifications,
                               SQLite::DatabaseProtocol& database, const FileSystem& fileSystem);
    static void updateLinkTitle(std::string_view linkTitle, std::optional<std::int64_t> uiVersion,
                                const Identifier& id, const Identifier& deviceID,
                                const std::optional<Identifier>& accountID, bool skipNotifications,
                                SQLite::DatabaseProtocol& database);
    static bool updateNote(const std::string& name, const std::string& text, std::int64_t uiVersion,
                           const std::optional<Models::Attachment::CompareBase>& compareBase, const Identifier& id,
                           const Identifier& deviceID, const std::optional<Identifier>& accountID,
                           SQLite::DatabaseProtocol& database);
    static void add(const std::vector<Models::AttachmentLink>& links, const Identifier& id,
                    const Identifier& deviceID, const std::optional<Identifier>& accountID,
                    SQLite::DatabaseProtocol& database);
    static void remove(const std::vector<Models::AttachmentLink>& links, const Identifier& id,
                       const Identifier& deviceID, const std::optional<Identifier>& accountID,
                       SQLite::DatabaseProtocol& database);
    static void update(const std::vector<Models::AttachmentLink>& links, const Identifier& id,
                       const Identifier& deviceID, const std::optional<Identifier>& accountID,
                       SQLite::DatabaseProtocol& database);
    static void updateMediaTimestamp(const std::optional<Models::MediaTimestamp>& mediaTimestamp, const Identifier& id,
                       const Identifier& deviceID, const std::optional<Identifier>& accountID,
                       SQLite::DatabaseProtocol& database);
    static void updatePageDestination(const std::optional<Models::PageDestination>& pageDestination, const Identifier& id,
                       const Identifier& deviceID, const std::optional<Identifier>& accountID,
                       SQLite::DatabaseProtocol& database);
    // A background result (a preview) computed from `snapshot`: the encrypted metadata is written whole only
    // while the stored one still equals the snapshot; otherwise only the members the result changed against
    // the snapshot are merged into the stored metadata, so that edits made meanwhile stay.
    static void updateIfNeeded(const Models::AttachmentEncryptedMetadata& snapshot,
                               const Models::AttachmentEncryptedMetadata& encryptedMetadata,
                               const std::optional<std::string>& blurHash,
                               const std::optional<Models::Dimensions>& dimensions, const Identifier& id,
                               const Identifier& deviceID, const std::optional<Identifier>& accountID,
                               SQLite::DatabaseProtocol& database);
    static void update(const std::string& blurHash, const Models::Dimensions& dimensions, const Identifier& id,
                       const Identifier& deviceID, const std::optional<Identifier>& accountID,
                       SQLite::DatabaseProtocol& database);
    static bool updateNoteNameFromBackground(const std::string& name, const Identifier& id,
                                             const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                             bool skipNotifications, SQLite::DatabaseProtocol& database);

    // The frame, inside the caller's transaction; returns whether anything but a raised UI version was written.
    static bool updateEncryptedMetadata(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                                        const Change& change, std::optional<std::int64_t> uiVersion,
                                        const Identifier& deviceID, bool skipNotifications,
                                        const std::optional<Identifier>& accountID);

    // Whether an update of the attachment goes to the server now: not while its last turn is still being
    // answered by this device (or by its own models).
    static bool shouldQueueUpdate(const Models::Attachment& attachment, const Identifier& deviceID);
    // This Mac finished answering another device's turn.
    static bool notifiesOtherDevices(const Models::Attachment& attachment, const Identifier& deviceID);

    // The changes that merge content (notes, smart documents, linked items).
    static void mergeNoteText(Models::Attachment& attachment,
                              const std::optional<Models::Attachment::CompareBase>& editorBase,
                              const std::string& name, const std::string& text);
    static Models::AttachmentEncryptedMetadata rewrapSmartDocument(const Models::SmartDocument& document,
                                                                   const Models::Attachment& attachment);
    static Models::SmartDocument annotateLinkChanges(const Models::SmartDocument& document,
                                                     const std::vector<Models::AttachmentLink>& oldLinks,
                                                     const std::vector<Models::AttachmentLink>& newLinks,
                                                     const Identifier& deviceID,
                                                     const std::optional<Identifier>& accountID,
                                                     SQLite::DatabaseProtocol& database);
    enum class LinkEdit { add, remove };
    static void editLinks(Models::Attachment& attachment, const std::vector<Models::AttachmentLink>& links,
                          LinkEdit edit, const Identifier& deviceID, const std::optional<Identifier>& accountID,
                          SQLite::DatabaseProtocol& database);
    static void replaceLinks(Models::Attachment& attachment, const std::vector<Models::AttachmentLink>& links,
                             const Identifier& deviceID, const std::optional<Identifier>& accountID,
                             SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
