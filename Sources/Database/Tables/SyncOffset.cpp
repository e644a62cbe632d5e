#include "Database/Tables/SyncOffset.hpp"

#include "Models/Coding/DecodingError.hpp"

#include <array>

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::value;

namespace {
constexpr std::array<std::string_view, 3> typeNames{"account", "device", "timeline"};
constexpr const char* insertSQL = "INSERT INTO sync_offsets (id, type, offset) VALUES (:id, :type, :offset);";
constexpr const char* createSQL =
    "CREATE TABLE sync_offsets ("
    "id TEXT CHECK(typeof(id) = 'text'), "
    "type TEXT CHECK(typeof(type) = 'text'), "
    "offset INTEGER CHECK(typeof(offset) = 'integer'), "
    "PRIMARY KEY(id, type));";
}  // namespace

std::string_view SyncOffset::rawValue(Type type) {
    return typeNames[static_cast<std::size_t>(type)];
}

std::optional<SyncOffset::Type> SyncOffset::typeFromRawValue(std::string_view rawValue) {
    for (std::size_t index = 0; index < typeNames.size(); ++index) {
        if (typeNames[index] == rawValue) return static_cast<Type>(index);
    }
    return std::nullopt;
}

Arguments SyncOffsetTable::asArguments(const SyncOffset& offset) {
    return {{"id", sqliteValue(offset.id)},
            {"type", sqliteValue(SyncOffset::rawValue(offset.type))},
            {"offset", sqliteValue(offset.offset)}};
}

SyncOffset SyncOffsetTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto type = SyncOffset::typeFromRawValue(value<std::string>(row, "type"));
    if (!type) throw Models::DecodingError(Models::DecodingError::Case::dataCorrupted, {"type"}, "invalid type");
    return SyncOffset{std::move(id), *type, value<std::int64_t>(row, "offset")};
}

void SyncOffsetTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {createSQL});
}

void SyncOffsetTable::createSyncOffsetsTable(DatabaseProtocol& database) {
    database.execute(createSQL);
}

void SyncOffsetTable::insert(const SyncOffset& offset, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(offset));
}

}  // namespace quoril::Database
