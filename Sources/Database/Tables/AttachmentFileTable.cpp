#include "Database/Tables/AttachmentFileTable.hpp"

#include "SQLite/SQLiteError.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

// Whole literals: building them at run time trips a false array-bounds warning of the compiler.
constexpr const char* insertStatement =
    "INSERT "
    " INTO files (\n    id,\n    kind,\n    size,\n    state,\n    header,\n    max_chunk_size,\n    chunk_count,\n"
    "    relative_path,\n    updated_at\n)\nVALUES (\n    :id,\n    :kind,\n    :size,\n    :state,\n    :header,\n"
    "    :max_chunk_size,\n    :chunk_count,\n    :relative_path,\n    :updated_at\n);";
constexpr const char* insertOrIgnoreStatement = AttachmentFileTable::insertOrIgnoreSQL;

const char* insertSQL(bool orIgnore) {
    return orIgnore ? insertOrIgnoreStatement : insertStatement;
}

}  // namespace

AttachmentFileInitializationError::AttachmentFileInitializationError(AttachmentFileInitializationErrorCase errorCase)
    : CaseError("Database.AttachmentFileInitializationError", errorCase, "couldNotInitializeKind") {}

Arguments AttachmentFileTable::asArguments(const Models::AttachmentFile& file) {
    return {
        {"id", sqliteValue(file.id)},
        {"kind", sqliteValue(file.kind.identifier())},
        {"size", sqliteValue(file.size)},
        {"state", sqliteValue(Models::AttachmentFile::rawValue(file.state))},
        {"header", sqliteValue(file.header)},
        {"max_chunk_size", sqliteValue(file.maxChunkSize)},
        {"chunk_count", sqliteValue(file.chunkCount)},
        {"relative_path", file.relativePath ? sqliteValue(*file.relativePath) : SQLiteValue::null()},
        {"updated_at", sqliteValue(file.updatedAt)},
    };
}

Models::AttachmentFile AttachmentFileTable::fromRow(const Row& row) {
    Models::AttachmentFile file{.id = value<Identifier>(row, "id"),
                                .kind = UTTypeExtensions::UTType::data(),
                                .size = 0,
                                .state = Models::AttachmentFile::State::incomplete,
                                .header = {},
                                .maxChunkSize = 0,
                                .chunkCount = 0,
                                .relativePath = std::nullopt,
                                .updatedAt = {}};
    file.size = value<std::int64_t>(row, "size");
    const auto stateText = SQLite::optionalValue<std::string>(row, "state");
    const auto state = stateText ? Models::AttachmentFile::stateFromRawValue(*stateText) : std::nullopt;
    if (!state) throw SQLite::SQLiteError(SQLite::SQLiteError::mismatch.rawValue());
    file.state = *state;
    file.header = value<Data>(row, "header");
    file.maxChunkSize = value<std::int64_t>(row, "max_chunk_size");
    file.chunkCount = value<std::int64_t>(row, "chunk_count");
    file.relativePath = SQLite::optionalValue<std::string>(row, "relative_path");
    // Any identifier makes a type (an unknown one conforms to data), so a new content type never fails a read.
    const auto kindText = value<std::string>(row, "kind");
    if (kindText.empty()) {
        throw AttachmentFileInitializationError(AttachmentFileInitializationErrorCase::couldNotInitializeKind);
    }
    file.kind = UTTypeExtensions::UTType(kindText);
    if (auto joined = SQLite::optionalValue<Date>(row, "f_updated_at")) {
        file.updatedAt = *joined;
    } else {
        file.updatedAt = value<Date>(row, "updated_at");
    }
    return file;
}

void AttachmentFileTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE files (\n"
        "    id TEXT PRIMARY KEY REFERENCES attachments(id) ON DELETE CASCADE NOT NULL,\n"
        "    kind TEXT CHECK(typeof(kind) = 'text'),\n"
        "    size INTEGER CHECK(typeof(size) = 'integer'),\n"
        "    state TEXT CHECK(typeof(state) = 'text'),\n"
        "    header BLOB CHECK(typeof(header) = 'blob'),\n"
        "    max_chunk_size INTEGER CHECK(typeof(max_chunk_size) = 'integer'),\n"
        "    chunk_count INTEGER CHECK(typeof(chunk_count) = 'integer'),\n"
        "    relative_path TEXT,\n"
        "    updated_at TEXT CHECK(typeof(updated_at) = 'text')\n"
        ");");
}

void AttachmentFileTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void AttachmentFileTable::insert(const Models::AttachmentFile& file, DatabaseProtocol& database) {
    database.write(insertSQL(false), asArguments(file));
}

void AttachmentFileTable::insertOrIgnore(const Models::AttachmentFile& file, DatabaseProtocol& database) {
    database.write(insertSQL(true), asArguments(file));
}

void AttachmentFileTable::upsert(const Models::AttachmentFile& file, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto arguments = asArguments(file);
        if (transaction.read("SELECT id FROM files WHERE id=:id;", {{"id", sqliteValue(file.id)}}).empty()) {
            return transaction.write(insertSQL(false), arguments);
        }
        arguments.erase("relative_path");
        transaction.write(
            "UPDATE files\nSET\n    kind=:kind,\n    size=:size,\n    state=:state,\n    header=:header,\n"
            "    max_chunk_size=:max_chunk_size,\n    chunk_count=:chunk_count,\n    updated_at=:updated_at\n"
            "WHERE id=:id;",
            arguments);
    });
}

std::vector<Models::AttachmentFile> AttachmentFileTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL));
}

bool AttachmentFileTable::fileExistsWithID(const Identifier& id, DatabaseProtocol& database) {
    const auto rows = database.read("SELECT id FROM files WHERE id=:id LIMIT 1;", {{"id", sqliteValue(id)}});
    if (rows.empty()) return false;
    const auto text = SQLite::optionalValue<std::string>(rows.front(), "id");
    return text && *text == id.base64URLEncodedString();
}

void AttachmentFileTable::update(const std::optional<std::string>& relativePath, const Identifier& forFileWithID,
                                 DatabaseProtocol& database) {
    database.write("UPDATE files\nSET relative_path=:relative_path\nWHERE id=:id;",
                   {{"id", sqliteValue(forFileWithID)},
                    {"relative_path", relativePath ? sqliteValue(*relativePath) : SQLiteValue::null()}});
}

void AttachmentFileTable::update(Models::AttachmentFile::State state, const Identifier& forFileWithID,
                                 DatabaseProtocol& database) {
    database.write("UPDATE files SET state=:state WHERE id=:id;",
                   {{"id", sqliteValue(forFileWithID)},
                    {"state", sqliteValue(Models::AttachmentFile::rawValue(state))}});
}

std::optional<Models::AttachmentFile> AttachmentFileTable::getForAttachmentID(const Identifier& attachmentID,
                                                                              DatabaseProtocol& database) {
    return firstRecord(database.read(getForAttachmentIDSQL, {{"attachment_id", sqliteValue(attachmentID)}}));
}

std::string AttachmentFileTable::getDownloadedFilesWithIDs(const std::vector<Identifier>& ids) {
    if (ids.empty()) return "SELECT id, relative_path FROM files WHERE false;";
    return "SELECT id, relative_path\nFROM files\nWHERE relative_path IS NOT NULL\n    AND id IN (" +
           quotedIdentifiers(ids) + ");";
}

}  // namespace quoril::Database
