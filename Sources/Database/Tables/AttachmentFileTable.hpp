#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/AttachmentFile.hpp"

namespace quoril::Database {

enum class AttachmentFileInitializationErrorCase { couldNotInitializeKind };

class AttachmentFileInitializationError : public CaseError<AttachmentFileInitializationErrorCase> {
public:
    explicit AttachmentFileInitializationError(AttachmentFileInitializationErrorCase errorCase);
};

// The chunked, encrypted file behind an attachment; a row goes with its attachment's row (cascade).
template <>
struct RecordTable<Models::AttachmentFile>
    : TableOperations<Models::AttachmentFile, RecordTable<Models::AttachmentFile>> {
    static constexpr std::string_view tableName = "files";

    static constexpr const char* getAllSQL = "SELECT * FROM files ORDER BY updated_at DESC, id DESC;";
    static constexpr const char* insertOrIgnoreSQL =
        "INSERT  OR IGNORE "
        " INTO files (\n    id,\n    kind,\n    size,\n    state,\n    header,\n    max_chunk_size,\n    chunk_count,\n"
        "    relative_path,\n    updated_at\n)\nVALUES (\n    :id,\n    :kind,\n    :size,\n    :state,\n    :header,\n"
        "    :max_chunk_size,\n    :chunk_count,\n    :relative_path,\n    :updated_at\n);";
    static constexpr const char* getForAttachmentIDSQL = "SELECT * FROM files WHERE id=:attachment_id LIMIT 1;";

    static Arguments asArguments(const Models::AttachmentFile& file);
    // Reads "f_updated_at" when the row has it (the attachments join), else "updated_at". Any non-empty
    // kind text reads (an unknown one as a dynamic type); an empty one throws couldNotInitializeKind.
    static Models::AttachmentFile fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::AttachmentFile& file, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::AttachmentFile& file, DatabaseProtocol& database);
    // An existing row takes every column but relative_path: where the local copy lies never changes here.
    static void upsert(const Models::AttachmentFile& file, DatabaseProtocol& database);

    static std::vector<Models::AttachmentFile> getAll(DatabaseProtocol& database);
    static bool fileExistsWithID(const Identifier& id, DatabaseProtocol& database);
    static void update(const std::optional<std::string>& relativePath, const Identifier& forFileWithID,
                       DatabaseProtocol& database);
    static void update(Models::AttachmentFile::State state, const Identifier& forFileWithID,
                       DatabaseProtocol& database);
    static std::optional<Models::AttachmentFile> getForAttachmentID(const Identifier& attachmentID,
                                                                    DatabaseProtocol& database);
    // The id and relative_path of the listed files that have a local copy.
    static std::string getDownloadedFilesWithIDs(const std::vector<Identifier>& ids);
};

using AttachmentFileTable = RecordTable<Models::AttachmentFile>;

}  // namespace quoril::Database
