#include "Database/Tables/TimelineLinkTable.hpp"

#include "Database/KeyMaterial.hpp"
#include "Database/Tables/TimelineTable.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* columnList =
    "id, timeline_id, generation, symmetric_key, public_key, private_key, metadata, encrypted_metadata, "
    "is_local_only, is_joined, expires_at, compare_base, ui_version";

const char* caseNameOf(TimelineLinkCodingErrorCase errorCase) {
    switch (errorCase) {
        case TimelineLinkCodingErrorCase::couldNotDecodeCompareBase: return "couldNotDecodeCompareBase";
        case TimelineLinkCodingErrorCase::couldNotEncodeMetadata: return "couldNotEncodeMetadata";
        case TimelineLinkCodingErrorCase::couldNotEncodeEncryptedMetadata: return "couldNotEncodeEncryptedMetadata";
    }
    return "unknown";
}

std::string documentText(const JSON& document, TimelineLinkCodingErrorCase failure) {
    return utf8JSONText(document, TimelineLinkCodingError(failure));
}

std::string compareBaseText(const Models::TimelineLink::CompareBase& base) {
    JSON::Dictionary members;
    members.emplace("metadata", JSON(documentText(base.metadata.toJSON(), TimelineLinkCodingErrorCase::couldNotEncodeMetadata)));
    members.emplace("encrypted_metadata", JSON(documentText(base.encryptedMetadata.toJSON(),
                                                            TimelineLinkCodingErrorCase::couldNotEncodeEncryptedMetadata)));
    if (base.expiresAt) members.emplace("expires_at", JSON(SQLite::PreciseDateFormatter::string(*base.expiresAt)));
    return JSON::dictionary(std::move(members)).encode();
}

Models::TimelineLink::CompareBase decodeCompareBase(const std::string& text) {
    const auto parsed = JSON::decode(text);
    const std::string* metadata = parsed.isObject() ? parsed.stringValue("metadata") : nullptr;
    const std::string* encrypted = parsed.isObject() ? parsed.stringValue("encrypted_metadata") : nullptr;
    if (!metadata || !encrypted) throw TimelineLinkCodingError(TimelineLinkCodingErrorCase::couldNotDecodeCompareBase);
    std::optional<Date> expiresAt;
    if (const std::string* expiry = parsed.stringValue("expires_at")) expiresAt = SQLite::PreciseDateFormatter::date(*expiry);
    return {Models::TimelineLinkMetadata::fromJSON(JSON::decode(*metadata)),
            Models::TimelineLinkEncryptedMetadata::fromJSON(JSON::decode(*encrypted)), expiresAt};
}

std::optional<Identifier> firstID(const Rows& rows, const char* column) {
    auto ids = compactMapIDs(rows, column);
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

}  // namespace

TimelineLinkCodingError::TimelineLinkCodingError(TimelineLinkCodingErrorCase errorCase)
    : CaseError("Database.TimelineLinkCodingError", errorCase, caseNameOf(errorCase)) {}

const std::string& TimelineLinkTable::getForTimelineIDSQL() {
    static const std::string sql =
        std::string("SELECT ") + columnList + "\nFROM timeline_links\nWHERE timeline_id=:timeline_id;";
    return sql;
}

const std::string& TimelineLinkTable::getAllJoinedTimelinesSQL() {
    static const std::string sql =
        "SELECT tl.id, tl.timeline_id, tl.generation, tl.symmetric_key, tl.public_key, tl.private_key, tl.metadata, "
        "tl.encrypted_metadata, tl.is_local_only, tl.is_joined, tl.expires_at, tl.compare_base, tl.ui_version\n"
        "FROM timeline_links AS tl\nINNER JOIN timelines AS t ON t.id = tl.timeline_id\n"
        "WHERE t.is_local_only=0 AND tl.is_local_only=0 AND tl.is_joined=1\nORDER BY t.id;";
    return sql;
}

Arguments TimelineLinkTable::asArguments(const Models::TimelineLink& link) {
    return {
        {"id", sqliteValue(link.id)},
        {"timeline_id", sqliteValue(link.timelineID)},
        {"generation", sqliteValue(link.generation)},
        {"symmetric_key", KeyMaterial::sealedArgument(link.symmetricKey)},
        {"public_key", sqliteValue(link.keyPair.publicKey)},
        {"private_key", KeyMaterial::sealedArgument(link.keyPair.privateKey)},
        {"metadata", sqliteValue(documentText(link.metadata.toJSON(), TimelineLinkCodingErrorCase::couldNotEncodeMetadata))},
        {"encrypted_metadata", sqliteValue(documentText(link.encryptedMetadata.toJSON(),
                                                        TimelineLinkCodingErrorCase::couldNotEncodeEncryptedMetadata))},
        {"is_local_only", sqliteValue(link.isLocalOnly)},
        {"is_joined", sqliteValue(link.isJoined)},
        {"expires_at", sqliteValue(link.expiresAt)},
        {"compare_base", link.compareBase ? sqliteValue(compareBaseText(*link.compareBase)) : SQLiteValue::null()},
        {"ui_version", sqliteValue(link.uiVersion)},
    };
}

Models::TimelineLink TimelineLinkTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto timelineID = value<Identifier>(row, "timeline_id");
    auto generation = value<std::int64_t>(row, "generation");
    auto symmetricKey = KeyMaterial::openedColumn(row, "symmetric_key");
    auto publicKey = value<Data>(row, "public_key");
    auto privateKey = KeyMaterial::openedColumn(row, "private_key");
    auto metadataText = value<std::string>(row, "metadata");
    auto encryptedText = value<std::string>(row, "encrypted_metadata");
    auto isLocalOnly = value<bool>(row, "is_local_only");
    auto isJoined = value<bool>(row, "is_joined");
    auto expiresAt = SQLite::optionalValue<Date>(row, "expires_at");
    auto uiVersion = value<std::int64_t>(row, "ui_version");
    auto metadata = Models::TimelineLinkMetadata::fromJSON(JSON::decode(metadataText));
    auto encryptedMetadata = Models::TimelineLinkEncryptedMetadata::fromJSON(JSON::decode(encryptedText));
    std::optional<Models::TimelineLink::CompareBase> compareBase;
    if (auto text = SQLite::optionalValue<std::string>(row, "compare_base")) compareBase = decodeCompareBase(*text);
    return Models::TimelineLink{std::move(id),
                                std::move(timelineID),
                                generation,
                                std::move(symmetricKey),
                                Models::KeyPair(std::move(publicKey), std::move(privateKey)),
                                std::move(metadata),
                                std::move(encryptedMetadata),
                                isLocalOnly,
                                isJoined,
                                expiresAt,
                                std::move(compareBase),
                                uiVersion};
}

void TimelineLinkTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database,
                        {"CREATE TABLE timeline_links (\n"
                         "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                         "timeline_id TEXT CHECK(typeof(timeline_id) = 'text'),\n"
                         "generation INTEGER CHECK(typeof(generation) = 'integer'),\n"
                         "symmetric_key BLOB CHECK(typeof(symmetric_key) = 'blob'),\n"
                         "public_key BLOB CHECK(typeof(public_key) = 'blob'),\n"
                         "private_key BLOB CHECK(typeof(private_key) = 'blob'),\n"
                         "metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
                         "encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text'),\n"
                         "is_local_only INTEGER CHECK(typeof(is_local_only) = 'integer'),\n"
                         "is_joined INTEGER CHECK(typeof(is_joined) = 'integer'),\n"
                         "expires_at TEXT,\n"
                         "compare_base TEXT,\n"
                         "ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1);",
                         "CREATE INDEX timeline_links_timeline_id_index ON timeline_links (timeline_id);",
                         "CREATE INDEX timeline_links_is_local_only_is_joined_index ON timeline_links (is_local_only, is_joined);",
                         "CREATE INDEX timeline_links_is_joined_index ON timeline_links (is_joined);",
                         "CREATE INDEX timeline_links_expires_at_index ON timeline_links (expires_at)\n"
                         "WHERE expires_at IS NOT NULL;"});
}

void TimelineLinkTable::insert(const Models::TimelineLink& link, DatabaseProtocol& database) {
    constexpr const char* sql =
        "INSERT INTO timeline_links (id, timeline_id, generation, symmetric_key, public_key, private_key, metadata, "
        "encrypted_metadata, is_local_only, is_joined, expires_at, compare_base, ui_version) VALUES (:id, "
        ":timeline_id, :generation, :symmetric_key, :public_key, :private_key, :metadata, :encrypted_metadata, "
        ":is_local_only, :is_joined, :expires_at, :compare_base, :ui_version);";
    database.write(sql, asArguments(link));
}

void TimelineLinkTable::upsert(const Models::TimelineLink& link, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        // Only whether the row exists: a stored link whose key no longer opens is replaced by the server's
        // newer copy instead of failing the upsert for good.
        auto rows = transaction.read("SELECT id FROM timeline_links WHERE id=:id;", {{"id", sqliteValue(link.id)}});
        if (rows.empty()) return insert(link, transaction);
        // Guarded by generation as every other record with one: a late, older link from the server must not
        // overwrite newer keys.
        transaction.write(
            "UPDATE timeline_links\nSET timeline_id=:timeline_id,\ngeneration=:generation,\n"
            "symmetric_key=:symmetric_key,\npublic_key=:public_key,\nprivate_key=:private_key,\n"
            "metadata=:metadata,\nencrypted_metadata=:encrypted_metadata,\nexpires_at=:expires_at,\n"
            "compare_base=:compare_base\nWHERE id=:id AND generation<:generation;",
            asArguments(link));
    });
}

void TimelineLinkTable::update(std::optional<bool> isJoined, std::optional<bool> isLocalOnly, const Identifier& id,
                               DatabaseProtocol& database) {
    Arguments arguments{{"id", sqliteValue(id)}};
    const auto assignments = joinedAndLocalOnlyAssignments(isJoined, isLocalOnly, arguments);
    database.write("UPDATE timeline_links\n" + assignments + "\nWHERE id=:id;", arguments);
}

void TimelineLinkTable::updateExpiresAt(std::optional<Date> expiresAt, const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE timeline_links\nSET expires_at=:expires_at\nWHERE id=:id;",
                   {{"id", sqliteValue(id)}, {"expires_at", sqliteValue(expiresAt)}});
}

std::optional<Models::TimelineLink> TimelineLinkTable::getForTimelineID(const Identifier& timelineID,
                                                                        DatabaseProtocol& database) {
    return firstRecord(database.read(getForTimelineIDSQL(), {{"timeline_id", sqliteValue(timelineID)}}));
}

std::optional<Identifier> TimelineLinkTable::getIDForSpaceID(const Identifier& spaceID, DatabaseProtocol& database) {
    return firstID(database.read("SELECT tl.id\nFROM timeline_links AS tl\n"
                                 "INNER JOIN timelines AS t ON t.id = tl.timeline_id\nWHERE t.space_id = :space_id;",
                                 {{"space_id", sqliteValue(spaceID)}}),
                   "id");
}

std::optional<Identifier> TimelineLinkTable::getSpaceIDForID(const Identifier& id, DatabaseProtocol& database) {
    return firstID(database.read("SELECT s.id AS space_id\nFROM timeline_links AS tl\n"
                                 "JOIN timelines AS t ON t.id = tl.timeline_id\nJOIN spaces AS s ON s.id = t.space_id\n"
                                 "WHERE tl.id = :id;",
                                 {{"id", sqliteValue(id)}}),
                   "space_id");
}

std::vector<Models::TimelineLink> TimelineLinkTable::getAllJoinedTimelines(DatabaseProtocol& database) {
    return records(database.read(getAllJoinedTimelinesSQL()));
}

std::vector<Identifier> TimelineLinkTable::getIDsForJoinedTimelines(DatabaseProtocol& database) {
    return compactMapIDs(database.read(getIDsForJoinedTimelinesSQL), "id");
}

void TimelineLinkTable::deleteWithTimelineID(const Identifier& timelineID, DatabaseProtocol& database) {
    database.write("DELETE FROM timeline_links WHERE timeline_id=:timeline_id;",
                   {{"timeline_id", sqliteValue(timelineID)}});
}

}  // namespace quoril::Database
