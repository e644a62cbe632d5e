#pragma once

#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/Attachment.hpp"

namespace quoril::Database {

enum class AttachmentCodingErrorCase {
    couldNotDecodeCompareBase,
    couldNotEncodeEncryptedMetadata,
    couldNotEncodeLinks,
    couldNotEncodeMetadata,
    couldNotInitializeAttachmentUploadState,
};

class AttachmentCodingError : public CaseError<AttachmentCodingErrorCase> {
public:
    explicit AttachmentCodingError(AttachmentCodingErrorCase errorCase);
};

// Every attachment of every item, with its key sealed at rest; whole attachments are read joined with their
// file row ("a" and "f", through attachmentWithFileSelectList).
template <>
struct RecordTable<Models::Attachment> : TableOperations<Models::Attachment, RecordTable<Models::Attachment>> {
    static constexpr std::string_view tableName = "attachments";

    // What follows the verb ("INSERT", "INSERT OR IGNORE") of the statements that insert whole rows.
    static constexpr const char* insertColumnsSQL =
        " INTO attachments (id, item_id, created_by_device_id, created_by_account_id, last_updated_by_device_id, "
        "last_updated_by_account_id, parent_id, generation, key, metadata, encrypted_metadata, upload_encoding_state, "
        "created_at, updated_at, local_viewed_at, needs_periodic_update, compare_base, ui_version, links)\n"
        "VALUES (:id, :item_id, :created_by_device_id, :created_by_account_id, :last_updated_by_device_id, "
        ":last_updated_by_account_id, :parent_id, :generation, :key, :metadata, :encrypted_metadata, "
        ":upload_encoding_state, :created_at, :updated_at, :local_viewed_at, :needs_periodic_update, :compare_base, "
        ":ui_version, :links);";
    // "SELECT " and the attachment-with-file columns; the statement goes on with "\nFROM".
    static const std::string& selectAttachmentWithFile();
    static const std::string& getForIDSQL();
    static const std::string& getAllSQL();

    // The stored JSON texts of the two metadata values; text that is not UTF-8 throws couldNotEncode...
    static std::string metadataText(const Models::AttachmentMetadata& metadata);
    static std::string encryptedMetadataText(const Models::AttachmentEncryptedMetadata& metadata);
    static Arguments asArguments(const Models::Attachment& attachment);
    // A joined row reads its file when "f_updated_at" holds a date; a plain row has no file.
    static Models::Attachment fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    // With the file, when there is one, inserted or ignored.
    static void insert(const Models::Attachment& attachment, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::Attachment& attachment, DatabaseProtocol& database);
    // A stored attachment changes only for a higher generation, and only then is its file row replaced or
    // deleted: a late, older copy never strips a newer file. The fields only this device keeps stay.
    static void upsert(const Models::Attachment& attachment, DatabaseProtocol& database);

    static std::optional<Models::Attachment> getForID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Models::Attachment> getAll(DatabaseProtocol& database);
    static bool attachmentExistsWithID(const Identifier& id, DatabaseProtocol& database);

    // Updates in place (AttachmentTableUpdates.cpp): none of them touches updated_at, generation or
    // compare_base, and one that matches no row changes nothing.
    static void updateLastUpdatedBy(const Identifier& deviceID, const std::optional<Identifier>& accountID,
                                    const Identifier& forAttachmentWithID, DatabaseProtocol& database);
    static void update(Models::Attachment::UploadEncodingState uploadEncodingState,
                       const Identifier& forAttachmentWithID, DatabaseProtocol& database);
    // Sets "blur_hash" and "dimensions" inside the plain metadata, keeping its other members.
    static void update(const std::string& blurHash, const Models::Dimensions& dimensions,
                       const Identifier& forAttachmentWithID, DatabaseProtocol& database);
    static void updateUIVersion(std::int64_t uiVersion, const Identifier& forAttachmentWithID,
                                DatabaseProtocol& database);
    // Only the first view is kept.
    static void set(Date localViewedAt, const Identifier& forAttachmentWithID, DatabaseProtocol& database);
    static void set(bool needsPeriodicUpdate, const Identifier& forAttachmentWithID, DatabaseProtocol& database);
    // The item's attachments, their files and every row that references them.
    static void deleteWithItemID(const Identifier& itemID, DatabaseProtocol& database);
    // Encodings interrupted while running count as failed.
    static void resetAllUploadEncodingStates(DatabaseProtocol& database);
    // Writes the given values in one statement; at least one of the two metadata values is required
    // (std::invalid_argument otherwise, before anything is written).
    static void updateMetadata(const std::optional<Models::AttachmentMetadata>& metadata,
                               const std::optional<Models::AttachmentEncryptedMetadata>& encryptedMetadata,
                               std::optional<std::int64_t> uiVersion, const Identifier& forAttachmentWithID,
                               DatabaseProtocol& database);
    // The state and the (sealed) key of the attachment and the stream layout of its file, both or neither.
    static void update(Models::Attachment::UploadEncodingState uploadEncodingState, const Data& key, const Data& header,
                       std::int64_t maxChunkSize, std::int64_t chunkCount, const Identifier& forAttachmentWithID,
                       DatabaseProtocol& database);

    // The attachment's links, kept both as link rows and in its links column: each operation changes the
    // rows, then rewrites the column, in one transaction. A link whose row the table refuses (the
    // attachment is not stored) is left out; for an unknown attachment nothing is stored and nothing fails.
    static void addLinks(const Identifier& forAttachmentWithID, const std::vector<Models::AttachmentLink>& links,
                         DatabaseProtocol& database);
    // The last link gone leaves the column NULL.
    static void removeLinks(const Identifier& forAttachmentWithID, const std::vector<Models::AttachmentLink>& links,
                            DatabaseProtocol& database);
    // Makes the list (in its order, duplicates kept) the attachment's links, with the UI version when given.
    static void updateLinks(const std::vector<Models::AttachmentLink>& links, const Identifier& forAttachmentWithID,
                            std::optional<std::int64_t> uiVersion, DatabaseProtocol& database);

    // Context for the language models (AttachmentTableContext.cpp), each read in one transaction.
    // The attachment as plain text, whatever its kind (a text file read through expandPath, failing that its
    // extracted text); none for kinds without text and for an attachment that is not stored.
    static std::optional<std::string> getPlainTextForID(const Identifier& id,
                                                        const Models::RelativePathResolver& expandPath,
                                                        DatabaseProtocol& database);
    // The images standing for the attachment: its parent's (or its own) thumbnails and itself, images only,
    // best first (stored default thumbnail, stored low-quality thumbnail, stored base, ...).
    static std::vector<Models::Attachment> getAttachmentsForSmartDocumentImageContext(
        const Identifier& forAttachmentWithID, DatabaseProtocol& database);

    // Queries (AttachmentTableQueries.cpp). Whole attachments come with their file and fail as a whole on
    // a row that does not decode; identifier reads skip a value that is no identifier. The ...SQL texts are
    // the statements the re-running publishers observe.
    using AttachmentType = Models::AttachmentMetadata::AttachmentType;
    static const std::string& getAllForItemIDSQL();
    static const std::string& getAllLinkedToItemIDSQL();
    static const std::string& getAllSavedForItemIDSQL();
    static const std::string& getAllNeedingUploadEncodingSQL();
    static const std::string& getOriginalForItemIDSQL();
    static const std::string& getExtractedTextForAttachmentWithIDSQL();
    static const std::string& getAllThumbnailsForAttachmentWithIDSQL();
    static const std::string& getThumbnailForAttachmentWithIDSQL();
    static const std::string& getIconForAttachmentWithIDSQL();
    static constexpr const char* getAllIDsForItemIDSQL =
        "SELECT id FROM attachments\nWHERE item_id=:item_id\nORDER BY updated_at DESC, created_at DESC, id DESC;";
    static constexpr const char* getAllIDsMissingThumbnailSQL =
        "SELECT a1.id\nFROM attachments AS a1\nWHERE a1.parent_id IS NULL\nAND a1.id NOT IN (\n"
        "  SELECT a2.parent_id\n  FROM attachments AS a2\n  WHERE a2.parent_id IS NOT NULL\n"
        "  AND json_extract(a2.metadata, '$.type') = 'thumbnail'\n)\nAND (SELECT true FROM files);";
    static constexpr const char* getAllIDsWithDuplicateChildAttachmentsOfTypeSQL =
        "SELECT parent_id\nFROM attachments\nWHERE parent_id IS NOT NULL\n"
        "AND json_extract(metadata, '$.type') = :type\nGROUP BY parent_id\nHAVING COUNT(id) > 1;";

    static std::vector<Models::Attachment> getAllForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Models::Attachment> getAllForParentID(const Identifier& parentID, DatabaseProtocol& database);
    // One entry per link row to the item, so an attachment linking twice comes twice.
    static std::vector<Models::Attachment> getAllLinkedToItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::optional<Models::Attachment> getOriginalForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Models::Attachment> getOriginalsForItemIDs(const std::vector<Identifier>& itemIDs,
                                                                  DatabaseProtocol& database);
    static std::vector<Models::Attachment> getForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database);
    // The newest extracted-text child.
    static std::optional<Models::Attachment> getExtractedTextForAttachmentWithID(const Identifier& id,
                                                                                 DatabaseProtocol& database);
    // Thumbnail and low-quality-thumbnail children that have a file row.
    static std::vector<Models::Attachment> getAllThumbnailsForAttachmentWithID(const Identifier& id,
                                                                               DatabaseProtocol& database);
    // Children of the type (thumbnail, low-quality thumbnail or icon only: another type is a programming
    // error, refused with std::invalid_argument) whose file is on this device.
    static std::vector<Models::Attachment> getAllThumbnailsForAttachmentWithID(const Identifier& id,
                                                                               const AttachmentType& type,
                                                                               DatabaseProtocol& database);
    static std::optional<Models::Attachment> getThumbnailForAttachmentWithID(const Identifier& id,
                                                                             DatabaseProtocol& database);
    static std::optional<Models::Attachment> getIconForAttachmentWithID(const Identifier& id,
                                                                        DatabaseProtocol& database);
    // The children of the type when there are two or more, else none.
    static std::vector<Models::Attachment> getAllDuplicateChildAttachmentsForAttachmentWithID(
        const Identifier& id, const AttachmentType& type, DatabaseProtocol& database);
    static std::vector<Models::Attachment> getAllNeedingPeriodicUpdate(const std::vector<Identifier>& itemIDs,
                                                                       DatabaseProtocol& database);
    // Jobs and smart documents with a turn waiting for the device that no smart-document work queue holds.
    static std::vector<Models::Attachment> getAllMissingSmartDocumentNeedingRemoteProcessing(
        const Identifier& targetDeviceID, DatabaseProtocol& database);

    static std::vector<Identifier> getAllIDsForItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Identifier> getAllIDsWithDuplicateChildAttachmentsOfType(const AttachmentType& type,
                                                                                DatabaseProtocol& database);
    static std::vector<Identifier> getItemIDsForIDs(const std::vector<Identifier>& ids, DatabaseProtocol& database);
    // Conversations and smart documents of the items that the server has, with a turn answered remotely.
    static std::string getStreamingRemoteTurnReceiverIDsForItemIDs(const std::vector<Identifier>& itemIDs);
    static std::vector<Identifier> getStreamingRemoteTurnReceiverIDsForItemIDs(const std::vector<Identifier>& itemIDs,
                                                                               DatabaseProtocol& database);
    // Every descendant within the item, each after its own descendants; the direct children come last.
    static std::vector<Identifier> getAllDescendentIDsForParentID(const Identifier& parentID, const Identifier& itemID,
                                                                  DatabaseProtocol& database);
};

using AttachmentTable = RecordTable<Models::Attachment>;

}  // namespace quoril::Database
