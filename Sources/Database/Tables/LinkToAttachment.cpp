#include "Database/Tables/LinkToAttachment.hpp"

#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

LinkToAttachment LinkToAttachment::fromRow(const Row& row) {
    auto parent = value<Identifier>(row, "parent_attachment_id");
    auto linkAttachment = value<Identifier>(row, "link_attachment_id");
    auto linkItem = value<Identifier>(row, "link_item_id");
    return {std::move(parent), std::move(linkAttachment), std::move(linkItem)};
}

void createLinksToAttachmentsTable(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE links_to_attachments (\n"
        "parent_attachment_id TEXT NOT NULL CHECK(typeof(parent_attachment_id) = 'text'),\n"
        "link_attachment_id TEXT NOT NULL CHECK(typeof(link_attachment_id) = 'text'),\n"
        "link_item_id TEXT NOT NULL CHECK(typeof(link_item_id) = 'text'),\n"
        "PRIMARY KEY (parent_attachment_id, link_attachment_id),\n"
        "FOREIGN KEY (parent_attachment_id) REFERENCES attachments (id) ON DELETE CASCADE);");
    database.execute(
        "CREATE UNIQUE INDEX links_to_attachments_parent_link_attachment_id_item_id_unique_index\n"
        "ON links_to_attachments (parent_attachment_id, link_attachment_id, link_item_id);");
    database.execute(
        "CREATE INDEX links_to_attachments_item_id_parent_attachment_id_index\n"
        "ON links_to_attachments (link_item_id, parent_attachment_id);");
    database.execute(
        "CREATE INDEX links_to_attachments_link_attachment_id_index\n"
        "ON links_to_attachments (link_attachment_id);");
}

void LinkToAttachment::createTrigger(DatabaseProtocol& database) {
    database.write(
        "CREATE TRIGGER IF NOT EXISTS delete_links_to_attachment_after_delete_attachment\n"
        "AFTER DELETE ON attachments\nBEGIN\nDELETE FROM links_to_attachments\n"
        "WHERE link_attachment_id = OLD.id;\nEND;");
}

std::vector<Models::AttachmentLink> LinkToAttachment::getAllForParentAttachmentID(const Identifier& parentAttachmentID,
                                                                                  DatabaseProtocol& database) {
    std::vector<Models::AttachmentLink> links;
    for (const auto& row :
         database.read(getAllForParentAttachmentIDSQL, {{"parent_attachment_id", sqliteValue(parentAttachmentID)}})) {
        auto link = fromRow(row);
        links.push_back({std::move(link.linkItemID), std::move(link.linkAttachmentID)});
    }
    return links;
}

std::vector<Models::AttachmentLink> LinkToAttachment::insertLinks(const std::vector<Models::AttachmentLink>& links,
                                                                  const Identifier& parentAttachmentID,
                                                                  DatabaseProtocol& database) {
    std::vector<Models::AttachmentLink> inserted;
    for (const auto& link : links) {
        try {
            database.inTransaction([&](DatabaseProtocol& transaction) {
                transaction.write(
                    "INSERT OR IGNORE INTO links_to_attachments (parent_attachment_id, "
                    "link_attachment_id, link_item_id)\nVALUES (:parent_attachment_id, "
                    ":link_attachment_id, :link_item_id);",
                    {{"parent_attachment_id", sqliteValue(parentAttachmentID)},
                     {"link_attachment_id", sqliteValue(link.attachmentID)},
                     {"link_item_id", sqliteValue(link.itemID)}});
            });
        } catch (const SQLite::SQLiteError& error) {
            if (error != SQLite::SQLiteError::constraintForeignkey) throw;
            continue;
        }
        inserted.push_back(link);
    }
    return inserted;
}

void LinkToAttachment::deleteLinks(const std::vector<Models::AttachmentLink>& links,
                                   const Identifier& parentAttachmentID, DatabaseProtocol& database) {
    for (const auto& link : links) {
        database.write(
            "DELETE FROM links_to_attachments\nWHERE parent_attachment_id=:parent_attachment_id\n"
            "AND link_attachment_id=:link_attachment_id;",
            {{"parent_attachment_id", sqliteValue(parentAttachmentID)},
             {"link_attachment_id", sqliteValue(link.attachmentID)}});
    }
}

}  // namespace quoril::Database
