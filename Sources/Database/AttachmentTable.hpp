#pragma once

#include "Database/AttachmentFileTable.hpp"
#include "Database/DatabaseTable.hpp"
#include "Models/Attachment.hpp"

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

    // "SELECT " and the attachment-with-file columns; the statement goes on with "\nFROM".
    static const std::string& selectAttachmentWithFile();
    static const std::string& getForIDSQL();
    static const std::string& getAllSQL();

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
};

using AttachmentTable = RecordTable<Models::Attachment>;

}  // namespace quoril::Database
