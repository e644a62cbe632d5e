#include "Database/Tables/ItemMembershipTable.hpp"

#include "Platform/Foundation/UTF8.hpp"

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* insertSQL =
    "INSERT OR IGNORE INTO item_memberships (space_id, item_id, generation, metadata, local_created_at, created_at, "
    "compare_base, ui_version) VALUES (:space_id, :item_id, :generation, :metadata, :local_created_at, :created_at, "
    ":compare_base, :ui_version);";

Arguments pair(const Identifier& spaceID, const Identifier& itemID) {
    return {{"space_id", sqliteValue(spaceID)}, {"item_id", sqliteValue(itemID)}};
}

}  // namespace

const char* const ItemMembershipTable::addDaySQL =
    "UPDATE item_memberships\n"
    "SET metadata = json_set(metadata, '$.dates', (\n"
    "    SELECT\n"
    "    CASE\n"
    "        WHEN json_type(json_extract(metadata, '$.dates')) IS NULL\n"
    "        THEN json_array(:day)\n"
    "        WHEN :day NOT IN (\n"
    "            SELECT json_each.value\n"
    "            FROM json_each(json_extract(metadata, '$.dates')))\n"
    "        THEN json_insert(json_extract(metadata, '$.dates'), '$[#]', :day)\n"
    "        ELSE json_extract(metadata, '$.dates')\n"
    "    END))\n"
    "WHERE space_id=:space_id\n"
    "AND item_id=:item_id;";

const char* const ItemMembershipTable::removeDaySQL =
    "UPDATE item_memberships\n"
    "SET metadata = json_set(metadata, '$.dates', (\n"
    "    SELECT json_group_array(value)\n"
    "    FROM json_each(json_extract(metadata, '$.dates'))\n"
    "    WHERE value!=:day))\n"
    "WHERE space_id=:space_id\n"
    "AND item_id=:item_id;";

Arguments ItemMembershipTable::asArguments(const Models::ItemMembership& membership) {
    return {
        {"space_id", sqliteValue(membership.spaceID)},
        {"item_id", sqliteValue(membership.itemID)},
        {"generation", sqliteValue(membership.generation)},
        {"metadata", sqliteValue(utf8JSONText(membership.metadata.toJSON().encode()))},
        {"local_created_at", sqliteValue(membership.localCreatedAt)},
        {"created_at", sqliteValue(membership.createdAt)},
        {"compare_base", membership.compareBase ? sqliteValue(utf8JSONText(membership.compareBase->toJSON().encode()))
                                                : SQLiteValue::null()},
        {"ui_version", sqliteValue(membership.uiVersion)},
    };
}

Models::ItemMembership ItemMembershipTable::fromRow(const Row& row) {
    auto spaceID = value<Identifier>(row, "space_id");
    auto itemID = value<Identifier>(row, "item_id");
    auto generation = value<std::int64_t>(row, "generation");
    auto metadataText = value<std::string>(row, "metadata");
    auto localCreatedAt = value<Date>(row, "local_created_at");
    auto createdAt = SQLite::optionalValue<Date>(row, "created_at");
    auto uiVersion = value<std::int64_t>(row, "ui_version");
    auto metadata = Models::ItemMembership::Metadata::fromJSON(JSON::decode(metadataText));
    std::optional<Models::ItemMembership::CompareBase> compareBase;
    if (auto text = SQLite::optionalValue<std::string>(row, "compare_base")) {
        compareBase = Models::ItemMembership::CompareBase::fromJSON(JSON::decode(*text));
    }
    return Models::ItemMembership{std::move(spaceID), std::move(itemID), generation,           std::move(metadata),
                                  localCreatedAt,     createdAt,         std::move(compareBase), uiVersion};
}

std::vector<Models::ItemMembership> ItemMembershipTable::records(const Rows& rows) {
    std::vector<Models::ItemMembership> memberships;
    memberships.reserve(rows.size());
    for (const auto& row : rows) memberships.push_back(fromRow(row));
    return memberships;
}

void createItemMembershipsTable(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE item_memberships (\n"
        "space_id TEXT NOT NULL,\n"
        "item_id TEXT NOT NULL,\n"
        "generation INTEGER NOT NULL,\n"
        "metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
        "local_created_at TEXT CHECK(typeof(local_created_at) = 'text'),\n"
        "created_at TEXT,\n"
        "compare_base TEXT,\n"
        "ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1,\n"
        "PRIMARY KEY (space_id, item_id),\n"
        "FOREIGN KEY (space_id) REFERENCES spaces (id) ON DELETE CASCADE,\n"
        "FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE);");
}

void createItemMembershipsItemIDIndex(DatabaseProtocol& database) {
    database.execute("CREATE INDEX IF NOT EXISTS item_memberships_item_id_index ON item_memberships (item_id);");
}

void ItemMembershipTable::insert(const Models::ItemMembership& membership, DatabaseProtocol& database) {
    database.write(insertSQL, asArguments(membership));
}

void ItemMembershipTable::upsert(const Models::ItemMembership& membership, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT item_id FROM item_memberships\nWHERE space_id=:space_id AND item_id=:item_id;",
                                     pair(membership.spaceID, membership.itemID));
        auto arguments = asArguments(membership);
        if (rows.empty()) return transaction.write(insertSQL, arguments);
        transaction.write(
            "UPDATE item_memberships\n"
            "SET space_id=:space_id, item_id=:item_id, generation=:generation, metadata=:metadata, "
            "created_at=:created_at, compare_base=:compare_base\n"
            "WHERE space_id=:space_id AND item_id=:item_id AND generation<:generation;",
            arguments);
    });
}

std::optional<Models::ItemMembership> ItemMembershipTable::getForSpaceID(const Identifier& spaceID,
                                                                         const Identifier& itemID,
                                                                         DatabaseProtocol& database) {
    auto rows = database.read(getForSpaceIDAndItemIDSQL, pair(spaceID, itemID));
    if (rows.empty()) return std::nullopt;
    return fromRow(rows.front());
}

std::vector<Identifier> ItemMembershipTable::getItemIDs(const Identifier& spaceID, DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT item_id\nFROM item_memberships\nWHERE space_id=:space_id;",
                                       {{"space_id", sqliteValue(spaceID)}}),
                         "item_id");
}

std::vector<Identifier> ItemMembershipTable::getSpaceIDs(const Identifier& itemID, DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT space_id\nFROM item_memberships\nWHERE item_id=:item_id;",
                                       {{"item_id", sqliteValue(itemID)}}),
                         "space_id");
}

std::vector<Identifier> ItemMembershipTable::getSpaceIDsSortedByMostRecentMembership(const Identifier& itemID,
                                                                                     DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT space_id\nFROM item_memberships\nWHERE item_id=:item_id\n"
                                       "ORDER BY COALESCE(created_at, local_created_at) DESC, space_id DESC;",
                                       {{"item_id", sqliteValue(itemID)}}),
                         "space_id");
}

std::string ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAtSQL(std::optional<std::int64_t> limit) {
    return "SELECT item_id\nFROM item_memberships\nWHERE space_id=:space_id \n"
           "ORDER BY local_created_at DESC, item_id DESC\n" +
           limitClause(limit);
}

std::vector<Identifier> ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAt(const Identifier& spaceID,
                                                                                std::optional<std::int64_t> limit,
                                                                                DatabaseProtocol& database) {
    return compactMapIDs(
        database.read(getItemIDsInSpaceSortedByCreatedAtSQL(limit), {{"space_id", sqliteValue(spaceID)}}), "item_id");
}

std::string ItemMembershipTable::getItemIDsInSpaceAndDaySortedByCreatedAtSQL(std::optional<std::int64_t> limit) {
    return "SELECT im.item_id AS item_id\nFROM item_memberships im\nJOIN items_in_days iid \n"
           "ON iid.space_id = im.space_id\nAND iid.item_id = im.item_id\nWHERE iid.day = :day\n"
           "AND iid.space_id = :space_id\nORDER BY\n    im.local_created_at DESC,\n    im.item_id DESC\n" +
           limitClause(limit);
}

std::vector<Identifier> ItemMembershipTable::getItemIDsInSpaceAndDaySortedByCreatedAt(const Identifier& spaceID,
                                                                                      const Models::DayDate& day,
                                                                                      std::optional<std::int64_t> limit,
                                                                                      DatabaseProtocol& database) {
    return compactMapIDs(database.read(getItemIDsInSpaceAndDaySortedByCreatedAtSQL(limit),
                                       {{"space_id", sqliteValue(spaceID)}, {"day", sqliteValue(day.stringValue())}}),
                         "item_id");
}

std::vector<Models::ItemMembership> ItemMembershipTable::getAllForItemID(const Identifier& itemID,
                                                                         DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM item_memberships\nWHERE item_id=:item_id;",
                                 {{"item_id", sqliteValue(itemID)}}));
}

void ItemMembershipTable::add(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                              DatabaseProtocol& database) {
    if (itemIDs.empty()) return;
    const auto metadata = utf8JSONText(Models::ItemMembership::Metadata::empty().toJSON().encode());
    const auto now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    database.inTransaction([&](DatabaseProtocol& transaction) {
        for (const auto& itemID : itemIDs) {
            transaction.write(
                "INSERT OR IGNORE INTO item_memberships (space_id, item_id, generation, metadata, local_created_at, "
                "created_at, compare_base, ui_version) VALUES (:space_id, :item_id, 0, :metadata, :local_created_at, "
                "NULL, NULL, 1);",
                {{"space_id", sqliteValue(spaceID)},
                 {"item_id", sqliteValue(itemID)},
                 {"metadata", sqliteValue(metadata)},
                 {"local_created_at", sqliteValue(now)}});
        }
    });
}

void ItemMembershipTable::remove(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                 DatabaseProtocol& database) {
    if (itemIDs.empty()) return;
    database.write("DELETE FROM item_memberships\nWHERE space_id=:space_id AND item_id IN (" +
                       quotedIdentifiers(itemIDs, ",") + ");",
                   {{"space_id", sqliteValue(spaceID)}});
}

void ItemMembershipTable::addDay(const Models::DayDate& day, const Identifier& spaceID, const Identifier& itemID,
                                 DatabaseProtocol& database) {
    auto arguments = pair(spaceID, itemID);
    arguments.emplace("day", sqliteValue(day.stringValue()));
    database.write(addDaySQL, arguments);
}

void ItemMembershipTable::removeDay(const Models::DayDate& day, const Identifier& spaceID, const Identifier& itemID,
                                    DatabaseProtocol& database) {
    auto arguments = pair(spaceID, itemID);
    arguments.emplace("day", sqliteValue(day.stringValue()));
    database.write(removeDaySQL, arguments);
}

void ItemMembershipTable::update(const std::vector<Models::ItemReaction>& reactions,
                                 std::optional<std::int64_t> uiVersion, const Identifier& itemID,
                                 const Identifier& spaceID, DatabaseProtocol& database) {
    JSON::Array encoded;
    for (const auto& reaction : reactions) encoded.push_back(reaction.toJSON());
    auto text = JSON::array(std::move(encoded)).encode();
    if (!isValidUTF8(text)) {
        throw JSON::Error(JSON::Error::Case::invalidValue, "Could not encode reactions");
    }
    auto arguments = pair(spaceID, itemID);
    arguments.emplace("encrypted_reactions", sqliteValue(std::move(text)));
    std::string sql =
        "UPDATE item_memberships\nSET metadata = json_set(metadata, '$.encrypted_reactions', json(:encrypted_reactions))";
    if (uiVersion) {
        sql += ", ui_version=:ui_version";
        arguments.emplace("ui_version", sqliteValue(*uiVersion));
    }
    database.write(sql + "\nWHERE space_id=:space_id\nAND item_id=:item_id;", arguments);
}

}  // namespace quoril::Database
