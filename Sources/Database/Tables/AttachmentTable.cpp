#include "Database/Tables/AttachmentTable.hpp"

#include "Database/KeyMaterial.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {


SQLiteValue optionalID(const std::optional<Identifier>& id) {
    return id ? sqliteValue(*id) : SQLiteValue::null();
}

using Table = AttachmentTable;

std::string compareBaseText(const Models::Attachment::CompareBase& base) {
    auto links = Models::attachmentLinksJSONString(base.links);
    if (!isValidUTF8(links)) throw AttachmentCodingError(AttachmentCodingErrorCase::couldNotEncodeLinks);
    return JSON::dictionary({{"metadata", JSON(Table::metadataText(base.metadata))},
                             {"encrypted_metadata", JSON(Table::encryptedMetadataText(base.encryptedMetadata))},
                             {"links", JSON(std::move(links))}})
        .encode();
}

Models::Attachment::CompareBase decodeCompareBase(const std::string& text) {
    const auto parsed = JSON::decode(text);
    const std::string* metadata = parsed.isObject() ? parsed.stringValue("metadata") : nullptr;
    const std::string* encrypted = parsed.isObject() ? parsed.stringValue("encrypted_metadata") : nullptr;
    if (!metadata || !encrypted) throw AttachmentCodingError(AttachmentCodingErrorCase::couldNotDecodeCompareBase);
    std::vector<Models::AttachmentLink> links;
    if (const std::string* linksText = parsed.stringValue("links")) links = Models::attachmentLinks(*linksText);
    return {Models::AttachmentMetadata::fromJSON(JSON::decode(*metadata)),
            Models::AttachmentEncryptedMetadata::fromJSON(JSON::decode(*encrypted)), std::move(links)};
}

// Built once: every insert runs the very same text, so the statement cache finds it at once.
const std::string& insertSQL(bool orIgnore) {
    static const std::string insert = std::string("INSERT").append(AttachmentTable::insertColumnsSQL);
    static const std::string insertOrIgnore = std::string("INSERT OR IGNORE").append(AttachmentTable::insertColumnsSQL);
    return orIgnore ? insertOrIgnore : insert;
}

// The row and its file, inside the caller's transaction.
void writeRows(bool orIgnore, const Models::Attachment& attachment, DatabaseProtocol& transaction) {
    transaction.write(insertSQL(orIgnore), AttachmentTable::asArguments(attachment));
    if (attachment.file) AttachmentFileTable::insertOrIgnore(*attachment.file, transaction);
}

void writeWithFile(bool orIgnore, const Models::Attachment& attachment, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) { writeRows(orIgnore, attachment, transaction); });
}

}  // namespace

AttachmentCodingError::AttachmentCodingError(AttachmentCodingErrorCase errorCase)
    : CaseError("Database.AttachmentCodingError", errorCase, [errorCase] {
          switch (errorCase) {
              case AttachmentCodingErrorCase::couldNotDecodeCompareBase: return "couldNotDecodeCompareBase";
              case AttachmentCodingErrorCase::couldNotEncodeEncryptedMetadata: return "couldNotEncodeEncryptedMetadata";
              case AttachmentCodingErrorCase::couldNotEncodeLinks: return "couldNotEncodeLinks";
              case AttachmentCodingErrorCase::couldNotEncodeMetadata: return "couldNotEncodeMetadata";
              case AttachmentCodingErrorCase::couldNotInitializeAttachmentUploadState:
                  return "couldNotInitializeAttachmentUploadState";
          }
          return "";
      }()) {}

std::string AttachmentTable::metadataText(const Models::AttachmentMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(), AttachmentCodingError(AttachmentCodingErrorCase::couldNotEncodeMetadata));
}

std::string AttachmentTable::encryptedMetadataText(const Models::AttachmentEncryptedMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(),
                        AttachmentCodingError(AttachmentCodingErrorCase::couldNotEncodeEncryptedMetadata));
}

const std::string& AttachmentTable::selectAttachmentWithFile() {
    static const std::string sql =
        "SELECT a.id AS id,\na.item_id AS item_id,\na.created_by_device_id AS created_by_device_id,\n"
        "a.created_by_account_id AS created_by_account_id,\na.last_updated_by_device_id AS last_updated_by_device_id,\n"
        "a.last_updated_by_account_id AS last_updated_by_account_id,\na.parent_id AS parent_id,\n"
        "a.generation AS generation,\na.key AS key,\na.metadata AS metadata,\n"
        "a.encrypted_metadata AS encrypted_metadata,\na.upload_encoding_state AS upload_encoding_state,\n"
        "a.created_at AS created_at,\na.updated_at AS a_updated_at,\na.local_viewed_at AS local_viewed_at,\n"
        "a.needs_periodic_update AS needs_periodic_update,\na.compare_base AS compare_base,\n"
        "a.ui_version AS ui_version,\na.links AS links,\nf.kind AS kind,\nf.size AS size,\nf.state AS state,\n"
        "f.header AS header,\nf.max_chunk_size AS max_chunk_size,\nf.chunk_count AS chunk_count,\n"
        "f.relative_path AS relative_path,\nf.updated_at AS f_updated_at";
    return sql;
}

const std::string& AttachmentTable::getForIDSQL() {
    static const std::string sql = selectAttachmentWithFile() +
                                   "\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\nWHERE a.id = :id\n"
                                   "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;";
    return sql;
}

const std::string& AttachmentTable::getAllSQL() {
    static const std::string sql = selectAttachmentWithFile() +
                                   "\nFROM attachments a\nLEFT OUTER JOIN files f ON a.id = f.id\n"
                                   "ORDER BY a.updated_at DESC, a.created_at DESC, a.id DESC;";
    return sql;
}

Arguments AttachmentTable::asArguments(const Models::Attachment& attachment) {
    return {
        {"id", sqliteValue(attachment.id)},
        {"item_id", sqliteValue(attachment.itemID)},
        {"created_by_device_id", sqliteValue(attachment.createdByDeviceID)},
        {"created_by_account_id", optionalID(attachment.createdByAccountID)},
        {"last_updated_by_device_id", optionalID(attachment.lastUpdatedByDeviceID)},
        {"last_updated_by_account_id", optionalID(attachment.lastUpdatedByAccountID)},
        {"parent_id", optionalID(attachment.parentID)},
        {"generation", sqliteValue(attachment.generation)},
        {"key", KeyMaterial::sealedArgument(attachment.key)},
        {"metadata", sqliteValue(metadataText(attachment.metadata))},
        {"encrypted_metadata", sqliteValue(encryptedMetadataText(attachment.encryptedMetadata))},
        {"upload_encoding_state", sqliteValue(Models::Attachment::rawValue(attachment.uploadEncodingState))},
        {"created_at", sqliteValue(attachment.createdAt)},
        {"updated_at", sqliteValue(attachment.updatedAt)},
        {"local_viewed_at", attachment.localViewedAt ? sqliteValue(*attachment.localViewedAt) : SQLiteValue::null()},
        {"needs_periodic_update", sqliteValue(std::int64_t{attachment.needsPeriodicUpdate ? 1 : 0})},
        {"compare_base",
         attachment.compareBase ? sqliteValue(compareBaseText(*attachment.compareBase)) : SQLiteValue::null()},
        {"ui_version", sqliteValue(attachment.uiVersion)},
        {"links", attachment.links.empty() ? SQLiteValue::null()
                                           : sqliteValue(Models::attachmentLinksJSONString(attachment.links))},
    };
}

Models::Attachment AttachmentTable::fromRow(const Row& row) {
    std::optional<Models::AttachmentFile> file;
    if (SQLite::optionalValue<Date>(row, "f_updated_at")) file = AttachmentFileTable::fromRow(row);
    auto id = value<Identifier>(row, "id");
    auto itemID = value<Identifier>(row, "item_id");
    auto createdByDeviceID = value<Identifier>(row, "created_by_device_id");
    auto createdByAccountID = SQLite::optionalValue<Identifier>(row, "created_by_account_id");
    auto lastUpdatedByDeviceID = SQLite::optionalValue<Identifier>(row, "last_updated_by_device_id");
    auto lastUpdatedByAccountID = SQLite::optionalValue<Identifier>(row, "last_updated_by_account_id");
    auto parentID = SQLite::optionalValue<Identifier>(row, "parent_id");
    const auto generation = value<std::int64_t>(row, "generation");
    auto key = KeyMaterial::openedColumn(row, "key");
    const auto metadata = value<std::string>(row, "metadata");
    const auto encryptedMetadata = value<std::string>(row, "encrypted_metadata");
    const auto createdAt = value<Date>(row, "created_at");
    const auto localViewedAt = SQLite::optionalValue<Date>(row, "local_viewed_at");
    const bool needsPeriodicUpdate = value<std::int64_t>(row, "needs_periodic_update") != 0;
    const auto uploadState = value<std::string>(row, "upload_encoding_state");
    const auto uiVersion = value<std::int64_t>(row, "ui_version");
    std::vector<Models::AttachmentLink> links;
    if (auto text = SQLite::optionalValue<std::string>(row, "links")) links = Models::attachmentLinks(*text);
    std::optional<Models::Attachment::CompareBase> compareBase;
    if (auto text = SQLite::optionalValue<std::string>(row, "compare_base")) compareBase = decodeCompareBase(*text);
    const auto state = Models::Attachment::uploadEncodingStateFromRawValue(uploadState);
    if (!state) throw AttachmentCodingError(AttachmentCodingErrorCase::couldNotInitializeAttachmentUploadState);
    auto updatedAt = SQLite::optionalValue<Date>(row, "a_updated_at");
    if (!updatedAt) updatedAt = value<Date>(row, "updated_at");
    auto decodedMetadata = Models::AttachmentMetadata::fromJSON(JSON::decode(metadata));
    auto decodedEncryptedMetadata = Models::AttachmentEncryptedMetadata::fromJSON(JSON::decode(encryptedMetadata));
    return Models::Attachment{std::move(id),
                              std::move(itemID),
                              std::move(createdByDeviceID),
                              std::move(createdByAccountID),
                              std::move(lastUpdatedByDeviceID),
                              std::move(lastUpdatedByAccountID),
                              std::move(parentID),
                              generation,
                              std::move(key),
                              std::move(decodedMetadata),
                              std::move(decodedEncryptedMetadata),
                              *state,
                              createdAt,
                              *updatedAt,
                              localViewedAt,
                              needsPeriodicUpdate,
                              std::move(file),
                              std::move(compareBase),
                              uiVersion,
                              std::move(links)};
}

void AttachmentTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE attachments (\n"
        "    id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "    item_id TEXT CHECK(typeof(item_id) = 'text'),\n"
        "    created_by_device_id TEXT CHECK(typeof(created_by_device_id) = 'text'),\n"
        "    created_by_account_id TEXT,\n"
        "    last_updated_by_device_id TEXT,\n"
        "    last_updated_by_account_id TEXT,\n"
        "    parent_id TEXT,\n"
        "    generation INTEGER CHECK(typeof(generation) = 'integer'),\n"
        "    key BLOB CHECK(typeof(key) = 'blob'),\n"
        "    metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
        "    encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text'),\n"
        "    upload_encoding_state TEXT CHECK(typeof(upload_encoding_state) = 'text'),\n"
        "    created_at TEXT CHECK(typeof(created_at) = 'text'),\n"
        "    updated_at TEXT CHECK(typeof(updated_at) = 'text'),\n"
        "    needs_periodic_update INTEGER CHECK(typeof(needs_periodic_update) = 'integer'),\n"
        "    local_viewed_at TEXT,\n"
        "    compare_base TEXT,\n"
        "    ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1,\n"
        "    links TEXT\n"
        ");");
    database.execute("CREATE INDEX attachments_item_id_index\nON attachments (item_id);");
    database.execute(
        "CREATE INDEX attachments_parent_id_index\nON attachments (parent_id)\nWHERE parent_id IS NOT NULL;");
    database.execute(
        "CREATE INDEX attachments_upload_encoding_state_index\nON attachments (upload_encoding_state, id);");
    database.execute(
        "CREATE INDEX attachments_item_id_updated_at_created_at_id_index\n"
        "ON attachments (item_id, updated_at, created_at, id);");
    database.execute(
        "CREATE INDEX IF NOT EXISTS attachments_encrypted_metadata_type_index\n"
        "ON attachments (json_extract(encrypted_metadata, '$.type'));");
}

void AttachmentTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void AttachmentTable::insert(const Models::Attachment& attachment, DatabaseProtocol& database) {
    writeWithFile(false, attachment, database);
}

void AttachmentTable::insertOrIgnore(const Models::Attachment& attachment, DatabaseProtocol& database) {
    writeWithFile(true, attachment, database);
}

void AttachmentTable::upsert(const Models::Attachment& attachment, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        const auto rows = transaction.read("SELECT id, generation FROM attachments WHERE id=:id;",
                                           {{"id", sqliteValue(attachment.id)}});
        if (rows.empty()) return writeRows(false, attachment, transaction);
        // Not newer: the stored row stays, and so does its file (a stale copy must not strip a newer file).
        const auto stored = SQLite::optionalValue<std::int64_t>(rows.front(), "generation");
        if (stored && *stored >= attachment.generation) return;
        auto arguments = asArguments(attachment);
        arguments.erase("parent_id");
        transaction.write(
            "UPDATE attachments\nSET\n    item_id=:item_id,\n    created_by_device_id=:created_by_device_id,\n"
            "    created_by_account_id=:created_by_account_id,\n"
            "    last_updated_by_device_id=:last_updated_by_device_id,\n"
            "    last_updated_by_account_id=:last_updated_by_account_id,\n    generation=:generation,\n"
            "    key=:key,\n    metadata=:metadata,\n    encrypted_metadata=:encrypted_metadata,\n"
            "    created_at=:created_at,\n    updated_at=:updated_at,\n    compare_base=:compare_base,\n"
            "    links=:links\nWHERE id=:id AND generation<:generation;",
            arguments);
        if (attachment.file) {
            AttachmentFileTable::upsert(*attachment.file, transaction);
        } else {
            transaction.write("DELETE FROM files WHERE id=:id;", {{"id", sqliteValue(attachment.id)}});
        }
    });
}

std::optional<Models::Attachment> AttachmentTable::getForID(const Identifier& id, DatabaseProtocol& database) {
    return firstRecord(database.read(getForIDSQL(), {{"id", sqliteValue(id)}}));
}

std::vector<Models::Attachment> AttachmentTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL()));
}

bool AttachmentTable::attachmentExistsWithID(const Identifier& id, DatabaseProtocol& database) {
    const auto rows = database.read("SELECT id FROM attachments WHERE id=:id LIMIT 1;", {{"id", sqliteValue(id)}});
    if (rows.empty()) return false;
    const auto text = SQLite::optionalValue<std::string>(rows.front(), "id");
    return text && *text == id.base64URLEncodedString();
}

}  // namespace quoril::Database
