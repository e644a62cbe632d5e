#include "Database/Tables/AttachmentTable.hpp"

#include <stdexcept>
#include <unordered_set>

namespace quoril::Database {

using SQLite::sqliteValue;

namespace {

std::string withFile(const std::string& rest) {
    return AttachmentTable::selectAttachmentWithFile() + rest;
}

Arguments idArgument(const char* name, const Identifier& id) {
    return {{name, sqliteValue(id)}};
}

// Parent references come from other devices: one that loops back is not followed again, so a cycle ends the
// walk, and the walk keeps its own stack, so a chain of any length does not end the thread's.
std::vector<Identifier> descendantIDs(const Identifier& parentID, const Identifier& itemID, DatabaseProtocol& database) {
    std::unordered_set<std::string> visited{parentID.base64URLEncodedString()};
    const auto unvisitedChildren = [&](const Identifier& parent) {
        auto children = compactMapIDs(
            database.read("SELECT id\nFROM attachments\nWHERE parent_id = :parent_id\nAND item_id = :item_id;",
                          {{"parent_id", sqliteValue(parent)}, {"item_id", sqliteValue(itemID)}}),
            "id");
        std::erase_if(children,
                      [&](const Identifier& child) { return !visited.insert(child.base64URLEncodedString()).second; });
        return children;
    };
    // Each level's children, and how many of them have had their own descendants listed.
    struct Level {
        std::vector<Identifier> children;
        std::size_t next = 0;
    };
    std::vector<Identifier> descendants;
    std::vector<Level> levels;
    levels.push_back({unvisitedChildren(parentID)});
    while (!levels.empty()) {
        auto& level = levels.back();
        if (level.next < level.children.size()) {
            const Identifier child = level.children[level.next++];
            levels.push_back({unvisitedChildren(child)});
            continue;
        }
        descendants.insert(descendants.end(), level.children.begin(), level.children.end());
        levels.pop_back();
    }
    return descendants;
}

}  // namespace

const std::string& AttachmentTable::getAllForItemIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\n"
        "WHERE a.item_id = :item_id\n"
        "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;");
    return sql;
}

const std::string& AttachmentTable::getAllLinkedToItemIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments a\nJOIN links_to_attachments l ON a.id = l.parent_attachment_id\n"
        "LEFT OUTER JOIN files f ON a.id = f.id\nWHERE l.link_item_id = :item_id\n"
        "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;");
    return sql;
}

const std::string& AttachmentTable::getAllSavedForItemIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\n"
        "WHERE a.item_id = :item_id\nAND f.relative_path IS NOT NULL\n"
        "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;");
    return sql;
}

const std::string& AttachmentTable::getAllNeedingUploadEncodingSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nINNER JOIN files AS f ON a.id = f.id\n"
        "WHERE a.upload_encoding_state = 'failed'\nORDER BY a.updated_at ASC, a.created_at ASC, a.id ASC;");
    return sql;
}

const std::string& AttachmentTable::getOriginalForItemIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nLEFT JOIN files AS f ON a.id = f.id\n"
        "WHERE a.item_id = :item_id\nAND a.parent_id IS NULL\nLIMIT 1;");
    return sql;
}

const std::string& AttachmentTable::getExtractedTextForAttachmentWithIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nLEFT OUTER JOIN files f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND json_extract(a.encrypted_metadata, '$.type') = 'extracted_text'\nORDER BY created_at DESC\n"
        "LIMIT 1;");
    return sql;
}

const std::string& AttachmentTable::getAllThumbnailsForAttachmentWithIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nINNER JOIN files AS f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND json_extract(a.metadata, '$.type') IN ('thumbnail', 'lq_thumbnail');");
    return sql;
}

const std::string& AttachmentTable::getThumbnailForAttachmentWithIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nINNER JOIN files AS f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND json_extract(a.metadata, '$.type') = 'thumbnail'\nLIMIT 1;");
    return sql;
}

const std::string& AttachmentTable::getIconForAttachmentWithIDSQL() {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nINNER JOIN files AS f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND json_extract(a.metadata, '$.type') = 'icon'\nLIMIT 1;");
    return sql;
}

std::vector<Models::Attachment> AttachmentTable::getAllForItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return records(database.read(getAllForItemIDSQL(), idArgument("item_id", itemID)));
}

std::vector<Models::Attachment> AttachmentTable::getAllForParentID(const Identifier& parentID,
                                                                   DatabaseProtocol& database) {
    static const std::string sql = withFile(
        "\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\n"
        "WHERE a.parent_id IS NOT NULL AND a.parent_id = :parent_id\n"
        "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;");
    return records(database.read(sql, idArgument("parent_id", parentID)));
}

std::vector<Models::Attachment> AttachmentTable::getAllLinkedToItemID(const Identifier& itemID,
                                                                      DatabaseProtocol& database) {
    return records(database.read(getAllLinkedToItemIDSQL(), idArgument("item_id", itemID)));
}

std::optional<Models::Attachment> AttachmentTable::getOriginalForItemID(const Identifier& itemID,
                                                                        DatabaseProtocol& database) {
    return firstRecord(database.read(getOriginalForItemIDSQL(), idArgument("item_id", itemID)));
}

std::vector<Models::Attachment> AttachmentTable::getOriginalsForItemIDs(const std::vector<Identifier>& itemIDs,
                                                                        DatabaseProtocol& database) {
    if (itemIDs.empty()) return {};
    return records(
        database.read(withFile("\nFROM attachments AS a\nLEFT JOIN files AS f ON a.id = f.id\n"
                               "WHERE a.item_id IN (" +
                               quotedIdentifiers(itemIDs, ",") + ")\nAND a.parent_id IS NULL;")));
}

std::vector<Models::Attachment> AttachmentTable::getForIDs(const std::vector<Identifier>& ids,
                                                           DatabaseProtocol& database) {
    if (ids.empty()) return {};
    return records(
        database.read(withFile("\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\n"
                               "WHERE a.id IN (" +
                               quotedIdentifiers(ids) +
                               ")\n"
                               "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;")));
}

std::optional<Models::Attachment> AttachmentTable::getExtractedTextForAttachmentWithID(const Identifier& id,
                                                                                       DatabaseProtocol& database) {
    return firstRecord(database.read(getExtractedTextForAttachmentWithIDSQL(), idArgument("id", id)));
}

std::vector<Models::Attachment> AttachmentTable::getAllThumbnailsForAttachmentWithID(const Identifier& id,
                                                                                     DatabaseProtocol& database) {
    return records(database.read(getAllThumbnailsForAttachmentWithIDSQL(), idArgument("id", id)));
}

std::vector<Models::Attachment> AttachmentTable::getAllThumbnailsForAttachmentWithID(const Identifier& id,
                                                                                     const AttachmentType& type,
                                                                                     DatabaseProtocol& database) {
    using Case = AttachmentType::Case;
    if (type.kind() != Case::thumbnail && type.kind() != Case::lowQualityThumbnail && type.kind() != Case::icon) {
        throw std::invalid_argument("getAllThumbnailsForAttachmentWithID: not a thumbnail or icon type");
    }
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nINNER JOIN files AS f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND f.relative_path IS NOT NULL\nAND json_extract(a.metadata, '$.type') = :type;");
    return records(database.read(sql, {{"id", sqliteValue(id)}, {"type", sqliteValue(type.rawValue())}}));
}

std::optional<Models::Attachment> AttachmentTable::getThumbnailForAttachmentWithID(const Identifier& id,
                                                                                   DatabaseProtocol& database) {
    return firstRecord(database.read(getThumbnailForAttachmentWithIDSQL(), idArgument("id", id)));
}

std::optional<Models::Attachment> AttachmentTable::getIconForAttachmentWithID(const Identifier& id,
                                                                              DatabaseProtocol& database) {
    return firstRecord(database.read(getIconForAttachmentWithIDSQL(), idArgument("id", id)));
}

std::vector<Models::Attachment> AttachmentTable::getAllDuplicateChildAttachmentsForAttachmentWithID(
    const Identifier& id, const AttachmentType& type, DatabaseProtocol& database) {
    static const std::string sql = withFile(
        "\nFROM attachments AS a\nLEFT OUTER JOIN files f ON a.id = f.id\nWHERE a.parent_id=:id\n"
        "AND json_extract(a.metadata, '$.type') = :type;");
    auto children = records(database.read(sql, {{"id", sqliteValue(id)}, {"type", sqliteValue(type.rawValue())}}));
    if (children.size() < 2) return {};
    return children;
}

std::vector<Models::Attachment> AttachmentTable::getAllNeedingPeriodicUpdate(const std::vector<Identifier>& itemIDs,
                                                                             DatabaseProtocol& database) {
    if (itemIDs.empty()) return {};
    return records(
        database.read(withFile(" \nFROM attachments a\nLEFT JOIN files AS f ON a.id = f.id\n"
                               "WHERE a.parent_id IS NULL\nAND a.needs_periodic_update\n"
                               "AND a.item_id IN (" +
                               quotedIdentifiers(itemIDs) + ");")));
}

std::vector<Models::Attachment> AttachmentTable::getAllMissingSmartDocumentNeedingRemoteProcessing(
    const Identifier& targetDeviceID, DatabaseProtocol& database) {
    static const std::string sql =
        "WITH candidate_attachments AS (\n    SELECT DISTINCT a.id\n"
        "    FROM attachments a INDEXED BY attachments_encrypted_metadata_type_index\n"
        "    JOIN json_each(a.encrypted_metadata, '$.messages') message\n"
        "    WHERE json_extract(a.encrypted_metadata, '$.type') IN ('job', 'smart_document')\n"
        "    AND json_extract(message.value, '$.type') = 'turn'\n"
        "    AND json_extract(message.value, '$.provider.type') = 'remote'\n"
        "    AND json_extract(message.value, '$.provider.device_id') = :target_device_id\n"
        "    AND json_type(message.value, '$.user_input') IS NOT NULL\n    AND (\n"
        "        json_extract(message.value, '$.state.type') IN ('pending', 'processing')\n        OR (\n"
        "            json_type(message.value, '$.state') IS NULL\n"
        "            AND COALESCE(json_array_length(message.value, '$.outputs'), 0) = 0\n        )\n    )\n)\n" +
        selectAttachmentWithFile() +
        "\nFROM candidate_attachments candidates\nJOIN attachments a ON candidates.id = a.id\n"
        "LEFT OUTER JOIN files f ON a.id = f.id\n"
        "LEFT OUTER JOIN smart_documents_needing_remote_processing remote_work\n"
        "    ON remote_work.attachment_id = a.id\n"
        "LEFT OUTER JOIN smart_documents_needing_local_llm local_work\n    ON local_work.attachment_id = a.id\n"
        "LEFT OUTER JOIN smart_document_uploads pending_upload\n    ON pending_upload.attachment_id = a.id\n"
        "LEFT OUTER JOIN in_progress_smart_document_uploads in_progress_upload\n"
        "    ON in_progress_upload.attachment_id = a.id\nWHERE remote_work.id IS NULL\nAND local_work.id IS NULL\n"
        "AND pending_upload.id IS NULL\nAND in_progress_upload.id IS NULL\n"
        "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;";
    return records(database.read(sql, idArgument("target_device_id", targetDeviceID)));
}

std::vector<Identifier> AttachmentTable::getAllIDsForItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return compactMapIDs(database.read(getAllIDsForItemIDSQL, idArgument("item_id", itemID)), "id");
}

std::vector<Identifier> AttachmentTable::getAllIDsWithDuplicateChildAttachmentsOfType(const AttachmentType& type,
                                                                                      DatabaseProtocol& database) {
    return compactMapIDs(
        database.read(getAllIDsWithDuplicateChildAttachmentsOfTypeSQL, {{"type", sqliteValue(type.rawValue())}}),
        "parent_id");
}

std::vector<Identifier> AttachmentTable::getItemIDsForIDs(const std::vector<Identifier>& ids,
                                                          DatabaseProtocol& database) {
    if (ids.empty()) return {};
    return compactMapIDs(database.read("SELECT DISTINCT a.item_id\nFROM attachments AS a\nWHERE a.id in (" +
                                       quotedIdentifiers(ids) + ");"),
                         "item_id");
}

std::string AttachmentTable::getStreamingRemoteTurnReceiverIDsForItemIDs(const std::vector<Identifier>& itemIDs) {
    if (itemIDs.empty()) return "SELECT id FROM attachments WHERE false;";
    return "SELECT DISTINCT a.id\nFROM attachments a\nJOIN json_each(a.encrypted_metadata, '$.messages') message\n"
           "WHERE a.item_id IN (" +
           quotedIdentifiers(itemIDs) +
           ")\nAND a.generation > 0\n"
           "AND json_extract(a.encrypted_metadata, '$.type') IN ('conversation', 'smart_document')\n"
           "AND json_extract(message.value, '$.type') = 'turn'\n"
           "AND json_extract(message.value, '$.provider.type') = 'remote';";
}

std::vector<Identifier> AttachmentTable::getStreamingRemoteTurnReceiverIDsForItemIDs(
    const std::vector<Identifier>& itemIDs, DatabaseProtocol& database) {
    return compactMapIDs(database.read(getStreamingRemoteTurnReceiverIDsForItemIDs(itemIDs)), "id");
}

std::vector<Identifier> AttachmentTable::getAllDescendentIDsForParentID(const Identifier& parentID,
                                                                        const Identifier& itemID,
                                                                        DatabaseProtocol& database) {
    return database.inTransaction(
        [&](DatabaseProtocol& transaction) { return descendantIDs(parentID, itemID, transaction); });
}

}  // namespace quoril::Database
