#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/AttachmentLink.hpp"

namespace quoril::Database {

// One link from an attachment (the parent) to another attachment and its item, so that links can be found
// from either side. Deleting the parent deletes its links (foreign key); deleting a linked attachment
// deletes the links to it (trigger). A link may name an attachment or item this device does not hold.
struct LinkToAttachment {
    Identifier parentAttachmentID;
    Identifier linkAttachmentID;
    Identifier linkItemID;

    static constexpr const char* getAllForParentAttachmentIDSQL =
        "SELECT * FROM links_to_attachments\nWHERE parent_attachment_id=:parent_attachment_id;";

    static LinkToAttachment fromRow(const Row& row);

    // The parent's links, each as (linked item, linked attachment), in the engine's order.
    static std::vector<Models::AttachmentLink> getAllForParentAttachmentID(const Identifier& parentAttachmentID,
                                                                           DatabaseProtocol& database);
    // Each link in its own transaction; the links stored (or already stored: a stored pair keeps its item)
    // are returned in order. A parent that is not stored stores nothing and is no error; any other failure
    // ends the call, keeping the links before it.
    static std::vector<Models::AttachmentLink> insertLinks(const std::vector<Models::AttachmentLink>& links,
                                                           const Identifier& parentAttachmentID,
                                                           DatabaseProtocol& database);
    // By parent and linked attachment; the link's item plays no part.
    static void deleteLinks(const std::vector<Models::AttachmentLink>& links, const Identifier& parentAttachmentID,
                            DatabaseProtocol& database);
    // Deletes the links to an attachment when it is deleted; needs the attachments table.
    static void createTrigger(DatabaseProtocol& database);

    friend bool operator==(const LinkToAttachment&, const LinkToAttachment&) = default;
};

// The table and its indexes, run in the caller's transaction.
void createLinksToAttachmentsTable(DatabaseProtocol& database);

}  // namespace quoril::Database
