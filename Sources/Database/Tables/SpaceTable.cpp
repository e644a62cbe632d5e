#include "Database/Tables/SpaceTable.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

#include <algorithm>
#include <set>

namespace quoril::Database {

using SQLite::SQLiteValue;
using SQLite::sqliteValue;
using SQLite::value;

namespace {

constexpr const char* columns =
    "id, parent_id, generation, name, theme, background, is_pinned, is_moodboard, is_account_space, "
    "is_grouped_by_day, metadata, encrypted_metadata, sort_items_by, day, local_viewed_at, compare_base, "
    "email_address, ui_version";
constexpr const char* values =
    ":id, :parent_id, :generation, :name, :theme, :background, :is_pinned, :is_moodboard, :is_account_space, "
    ":is_grouped_by_day, :metadata, :encrypted_metadata, :sort_items_by, :day, :local_viewed_at, :compare_base, "
    ":email_address, :ui_version";

const char* caseNameOf(SpaceCodingErrorCase errorCase) {
    switch (errorCase) {
        case SpaceCodingErrorCase::couldNotDecodeCompareBase: return "couldNotDecodeCompareBase";
        case SpaceCodingErrorCase::couldNotEncodeEncryptedMetadata: return "couldNotEncodeEncryptedMetadata";
        case SpaceCodingErrorCase::couldNotEncodeMetadata: return "couldNotEncodeMetadata";
    }
    return "unknown";
}

std::string collated(std::string head, std::string_view tail) {
    return head + Database::localizedStandardCollation() + std::string(tail);
}

std::string metadataText(const Models::SpaceMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(), SpaceCodingError(SpaceCodingErrorCase::couldNotEncodeMetadata));
}

std::string encryptedMetadataText(const Models::SpaceEncryptedMetadata& metadata) {
    return utf8JSONText(metadata.toJSON(), SpaceCodingError(SpaceCodingErrorCase::couldNotEncodeEncryptedMetadata));
}

// The compare base carries the e-mail address when there is one, so that a space read back from the
// database does not report a local change of its address.
std::string compareBaseText(const Models::Space::CompareBase& base) {
    JSON::Dictionary members;
    members.emplace("encrypted_metadata", JSON(encryptedMetadataText(base.encryptedMetadata)));
    members.emplace("metadata", JSON(metadataText(base.metadata)));
    members.emplace("name", JSON(base.name));
    members.emplace("theme", JSON(base.theme.rawValue()));
    if (base.emailAddress) members.emplace("email_address", JSON(*base.emailAddress));
    return JSON::dictionary(std::move(members)).encode();
}

Models::Space::CompareBase decodeCompareBase(const std::string& text) {
    const auto parsed = JSON::decode(text);
    if (!parsed.isObject()) throw SpaceCodingError(SpaceCodingErrorCase::couldNotDecodeCompareBase);
    const auto* name = parsed.stringValue("name");
    const auto* theme = parsed.stringValue("theme");
    const auto* metadata = parsed.stringValue("metadata");
    const auto* encrypted = parsed.stringValue("encrypted_metadata");
    if (!name || !theme || !metadata || !encrypted) throw SpaceCodingError(SpaceCodingErrorCase::couldNotDecodeCompareBase);
    std::optional<std::string> emailAddress;
    if (const auto* address = parsed.stringValue("email_address")) emailAddress = *address;
    return Models::Space::CompareBase{
        *name, Models::Space::Theme::fromRaw(*theme).value_or(Models::Space::Theme::v1(Models::Space::Theme::V1::darkBlue)),
        Models::SpaceMetadata::fromJSON(JSON::decode(*metadata)),
        Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(*encrypted)), std::move(emailAddress)};
}

std::optional<std::string> dayText(const Models::SpaceEncryptedMetadata& metadata) {
    const auto* day = metadata.toJSON().stringValue("day");
    if (!day) return std::nullopt;
    return Models::DayDate::fromString(*day).stringValue();
}

std::string itemSelect(std::string_view body, std::optional<std::int64_t> limit) {
    return std::string(
               "SELECT \ni.id AS id,\ni.created_by_device_id AS created_by_device_id,\n"
               "i.created_by_account_id AS created_by_account_id,\ni.generation AS generation,\ni.key AS key,\n"
               "i.encrypted_metadata AS encrypted_metadata,\ni.local_created_at AS local_created_at,\n"
               "i.created_at AS created_at,\ni.updated_at AS updated_at,\ni.compare_base AS compare_base,\n"
               "i.ui_version AS ui_version,\nim.item_id AS im_item_id,\nim.space_id AS im_space_id,\n"
               "im.generation AS im_generation,\nim.metadata AS im_metadata,\n"
               "im.local_created_at AS im_local_created_at,\nim.created_at AS im_created_at,\n"
               "im.compare_base AS im_compare_base") +
           std::string(body) + limitClause(limit);
}

std::optional<Identifier> firstTimelineID(const Identifier& spaceID, DatabaseProtocol& database) {
    auto ids = compactMapIDs(database.read("SELECT id FROM timelines WHERE space_id=:space_id;",
                                           {{"space_id", sqliteValue(spaceID)}}),
                             "id");
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

std::vector<Models::DayDate> daysOf(const Rows& rows) {
    std::vector<Models::DayDate> days;
    for (const auto& row : rows) {
        if (auto text = SQLite::optionalValue<std::string>(row, "day")) days.push_back(Models::DayDate::fromString(*text));
    }
    return days;
}

void updateColumn(const char* column, SQLiteValue value, const Identifier& id, DatabaseProtocol& database) {
    database.write(std::string("UPDATE spaces\nSET ") + column + "=:" + column + "\nWHERE id=:id;",
                   {{"id", sqliteValue(id)}, {column, std::move(value)}});
}

}  // namespace

SpaceCodingError::SpaceCodingError(SpaceCodingErrorCase errorCase)
    : CaseError("Database.SpaceCodingError", errorCase, caseNameOf(errorCase)) {}

SpaceError::SpaceError(Identifier spaceID)
    : Error("Database.SpaceError", 0, "spaceDoesNotExist"), spaceID_(std::move(spaceID)) {}

const std::string& SpaceTable::getAllSQL() {
    static const std::string sql = collated("SELECT *\nFROM spaces\nORDER BY name COLLATE ", ";");
    return sql;
}

const std::string& SpaceTable::getAllIDsSQL() {
    static const std::string sql = collated("SELECT id \nFROM spaces \nORDER BY name COLLATE ", ";");
    return sql;
}

const std::string& SpaceTable::getFirstContainingItemIDSQL() {
    static const std::string sql = collated(
        "SELECT spaces.*\nFROM spaces\nJOIN item_memberships ON spaces.id=item_memberships.space_id\n"
        "WHERE item_memberships.item_id=:item_id\nORDER BY spaces.name COLLATE ",
        "\nLIMIT 1;");
    return sql;
}

const std::string& SpaceTable::getAllContainingItemIDSQL() {
    static const std::string sql = collated(
        "SELECT spaces.*\nFROM spaces\nJOIN item_memberships ON spaces.id=item_memberships.space_id\n"
        "WHERE item_memberships.item_id=:item_id\nORDER BY spaces.name COLLATE ",
        ";");
    return sql;
}

const std::string& SpaceTable::getAllPinnedSpacesSQL() {
    static const std::string sql = collated("SELECT *\nFROM spaces\nWHERE is_pinned\nORDER BY name COLLATE ", ";");
    return sql;
}

const std::string& SpaceTable::getAllRegularSpacesSQL() {
    static const std::string sql = collated(
        "SELECT *\nFROM spaces\nWHERE day IS NULL AND is_account_space=0\nORDER BY is_pinned DESC, name COLLATE ", ";");
    return sql;
}

std::string SpaceTable::getRecentsSQL(std::optional<std::int64_t> limit) {
    return "SELECT\n"
           "    s.id, s.parent_id, s.generation, s.name, s.theme, s.is_pinned, s.is_moodboard,\n"
           "    s.is_account_space, s.is_grouped_by_day, s.metadata, s.encrypted_metadata, s.sort_items_by,\n"
           "    s.day, s.local_viewed_at, s.compare_base, s.ui_version,\n"
           "    MAX(im.local_created_at) AS latest_item_membership_local_created_at\n"
           "FROM spaces s\nJOIN item_memberships im ON s.id = im.space_id\nJOIN items i ON im.item_id = i.id\n"
           "GROUP BY s.id\nORDER BY latest_item_membership_local_created_at DESC\n" +
           limitClause(limit);
}

std::string SpaceTable::getItemsSortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit) {
    return itemSelect("\nFROM items i\nJOIN item_memberships im ON i.id=im.item_id\nWHERE im.space_id=:id\n"
                      "ORDER BY im.local_created_at DESC, im.item_id DESC\n",
                      limit);
}

std::string SpaceTable::getItemsInDaySortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit) {
    return itemSelect("\nFROM items i\nJOIN items_in_days iid ON i.id=iid.item_id\n"
                      "JOIN item_memberships im ON iid.space_id=im.space_id\nAND iid.item_id=im.item_id\n"
                      "WHERE iid.day=:day AND iid.space_id=:id\nORDER BY im.local_created_at DESC, im.item_id DESC\n",
                      limit);
}

std::string SpaceTable::getItemsWithLowQualityThumbnailsSortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit) {
    return itemSelect("\nFROM items AS i\nJOIN item_memberships AS im ON i.id=im.item_id\n"
                      "JOIN attachments AS a ON i.id=a.item_id\nJOIN files AS f ON f.id=a.id\nWHERE im.space_id=:id\n"
                      "AND json_extract(a.metadata, '$.type') = 'lq_thumbnail'\nAND f.relative_path IS NOT NULL\n"
                      "ORDER BY im.local_created_at DESC, im.item_id DESC\n",
                      limit);
}

Arguments SpaceTable::asArguments(const Models::Space& space) {
    auto encryptedMetadata = encryptedMetadataText(space.encryptedMetadata);
    auto metadata = metadataText(space.metadata);
    auto day = dayText(space.encryptedMetadata);
    std::optional<std::string> compareBase;
    if (space.compareBase) compareBase = compareBaseText(*space.compareBase);
    std::optional<std::string> background;
    if (space.background) background = std::string(Models::Space::rawValue(*space.background));
    return {
        {"id", sqliteValue(space.id)},
        {"parent_id", space.parentID ? sqliteValue(*space.parentID) : SQLiteValue::null()},
        {"generation", sqliteValue(space.generation)},
        {"name", sqliteValue(space.name)},
        {"theme", sqliteValue(space.theme.rawValue())},
        {"background", sqliteValue(background)},
        {"is_pinned", sqliteValue(space.isPinned)},
        {"is_moodboard", sqliteValue(space.isMoodboard)},
        {"is_account_space", sqliteValue(space.isAccountSpace)},
        {"is_grouped_by_day", sqliteValue(space.isGroupedByDay)},
        {"metadata", sqliteValue(std::move(metadata))},
        {"encrypted_metadata", sqliteValue(std::move(encryptedMetadata))},
        {"sort_items_by", sqliteValue(Models::rawValue(space.sortItemsBy))},
        {"day", sqliteValue(day)},
        {"local_viewed_at", sqliteValue(space.localViewedAt)},
        {"compare_base", sqliteValue(compareBase)},
        {"email_address", sqliteValue(space.emailAddress)},
        {"ui_version", sqliteValue(space.uiVersion)},
    };
}

Models::Space SpaceTable::fromRow(const Row& row) {
    auto id = value<Identifier>(row, "id");
    auto parentID = SQLite::optionalValue<Identifier>(row, "parent_id");
    auto generation = value<std::int64_t>(row, "generation");
    auto name = value<std::string>(row, "name");
    auto theme = Models::Space::Theme::fromRaw(value<std::string>(row, "theme")).value_or(Models::Space::Theme::default_());
    auto isPinned = value<bool>(row, "is_pinned");
    auto isMoodboard = value<bool>(row, "is_moodboard");
    auto isAccountSpace = value<bool>(row, "is_account_space");
    auto isGroupedByDay = value<bool>(row, "is_grouped_by_day");
    auto metadata = Models::SpaceMetadata::fromJSON(JSON::decode(value<std::string>(row, "metadata")));
    auto encryptedMetadata =
        Models::SpaceEncryptedMetadata::fromJSON(JSON::decode(value<std::string>(row, "encrypted_metadata")));
    auto sortText = value<std::string>(row, "sort_items_by");
    auto sortItemsBy = sortText == "name"   ? Models::ItemsSortingMode::name
                       : sortText == "kind" ? Models::ItemsSortingMode::kind
                                            : Models::ItemsSortingMode::createdAt;
    auto localViewedAt = SQLite::optionalValue<Date>(row, "local_viewed_at");
    auto uiVersion = value<std::int64_t>(row, "ui_version");
    std::optional<Models::Space::Background> background;
    if (auto text = SQLite::optionalValue<std::string>(row, "background")) {
        background = Models::Space::backgroundFromRawValue(*text);
    }
    std::optional<Models::Space::CompareBase> compareBase;
    if (auto text = SQLite::optionalValue<std::string>(row, "compare_base")) compareBase = decodeCompareBase(*text);
    auto emailAddress = SQLite::optionalValue<std::string>(row, "email_address");
    return Models::Space{std::move(id),          std::move(parentID),    generation,
                         std::move(name),        theme,                  background,
                         isPinned,               isMoodboard,            isAccountSpace,
                         isGroupedByDay,         std::move(metadata),    std::move(encryptedMetadata),
                         sortItemsBy,            localViewedAt,          std::move(compareBase),
                         std::move(emailAddress), uiVersion};
}

void SpaceTable::executeCreateTableAndIndexes(DatabaseProtocol& database) {
    database.execute(
        "CREATE TABLE spaces (\n"
        "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
        "parent_id TEXT DEFAULT NULL,\n"
        "generation INTEGER CHECK(typeof(generation) = 'integer'),\n"
        "name TEXT CHECK(typeof(name) = 'text'),\n"
        "theme TEXT CHECK(typeof(theme) = 'text'),\n"
        "background TEXT DEFAULT NULL,\n"
        "is_pinned INTEGER CHECK(typeof(is_pinned) = 'integer'),\n"
        "is_moodboard INTEGER CHECK(typeof(is_moodboard) = 'integer'),\n"
        "is_account_space INTEGER CHECK(typeof(is_account_space) = 'integer'),\n"
        "is_grouped_by_day INTEGER CHECK(typeof(is_grouped_by_day) = 'integer'),\n"
        "metadata TEXT CHECK(typeof(metadata) = 'text'),\n"
        "encrypted_metadata TEXT CHECK(typeof(encrypted_metadata) = 'text'),\n"
        "sort_items_by TEXT CHECK(typeof(sort_items_by) = 'text'),\n"
        "day TEXT DEFAULT NULL,\n"
        "local_viewed_at TEXT DEFAULT NULL,\n"
        "compare_base TEXT DEFAULT NULL,\n"
        "email_address TEXT DEFAULT NULL,\n"
        "ui_version INTEGER CHECK(typeof(ui_version) = 'integer') DEFAULT 1);");
    database.execute("CREATE INDEX spaces_parent_id_index ON spaces (parent_id, id);");
    database.execute("CREATE INDEX spaces_name_index ON spaces (name);");
    database.execute("CREATE INDEX spaces_day_name_is_pinned_index ON spaces (day, is_pinned DESC, name);");
}

void SpaceTable::createTableAndIndexes(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& transaction) { executeCreateTableAndIndexes(transaction); });
}

void SpaceTable::insert(const Models::Space& space, DatabaseProtocol& database) {
    database.write(std::string("INSERT INTO spaces (") + columns + ") VALUES (" + values + ");", asArguments(space));
}

void SpaceTable::upsert(const Models::Space& space, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM spaces WHERE id=:id;", {{"id", sqliteValue(space.id)}});
        auto arguments = asArguments(space);
        if (rows.empty()) {
            return transaction.write(std::string("INSERT INTO spaces (") + columns + ") VALUES (" + values + ");",
                                     arguments);
        }
        transaction.write(
            "UPDATE spaces\nSET\nparent_id=:parent_id,\ngeneration=:generation,\nname=:name,\ntheme=:theme,\n"
            "metadata=:metadata,\nencrypted_metadata=:encrypted_metadata,\ncompare_base=:compare_base,\n"
            "email_address=:email_address\nWHERE id=:id AND generation<:generation;",
            arguments);
    });
}

std::vector<Models::Space> SpaceTable::getAll(DatabaseProtocol& database) {
    return records(database.read(getAllSQL()));
}

std::vector<Identifier> SpaceTable::getAllIDs(DatabaseProtocol& database) {
    return mapIDs(database.read(getAllSQL()), "id");
}

std::optional<Models::Space> SpaceTable::getAccountSpace(DatabaseProtocol& database) {
    return firstRecord(database.read(getAccountSpaceSQL));
}

std::optional<Models::Space> SpaceTable::getForTimelineID(const Identifier& timelineID, DatabaseProtocol& database) {
    return firstRecord(database.read(getForTimelineIDSQL, {{"timeline_id", sqliteValue(timelineID)}}));
}

std::optional<Models::Space> SpaceTable::getFirstContainingItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return firstRecord(database.read(getFirstContainingItemIDSQL(), {{"item_id", sqliteValue(itemID)}}));
}

std::vector<Models::Space> SpaceTable::getAllContainingItemID(const Identifier& itemID, DatabaseProtocol& database) {
    return records(database.read(getAllContainingItemIDSQL(), {{"item_id", sqliteValue(itemID)}}));
}

std::vector<Models::Space> SpaceTable::getAllPinned(DatabaseProtocol& database) {
    return records(database.read(getAllPinnedSpacesSQL()));
}

std::vector<Identifier> SpaceTable::getAllPinnedIDs(DatabaseProtocol& database) {
    return compactMapIDs(database.read(getAllPinnedSpacesSQL()), "id");
}

bool SpaceTable::getIsLockedForID(const Identifier& id, DatabaseProtocol& database) {
    auto rows = database.read(getIsLockedSQL, {{"id", sqliteValue(id)}});
    if (rows.empty()) return false;
    return SQLite::optionalValue<std::int64_t>(rows.front(), "is_locked").value_or(0) != 0;
}

Models::Space::Theme SpaceTable::getThemeForID(const Identifier& id, DatabaseProtocol& database) {
    auto rows = database.read(getThemeSQL, {{"id", sqliteValue(id)}});
    std::optional<std::string> text;
    if (!rows.empty()) text = SQLite::optionalValue<std::string>(rows.front(), "theme");
    if (!text) return Models::Space::Theme::default_();
    return Models::Space::Theme::fromRaw(*text).value_or(Models::Space::Theme::default_());
}

bool SpaceTable::canSpaceWithIDBeDeletedBy(const Identifier& id, const std::optional<Identifier>& accountID,
                                           DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) {
        if (getIsLockedForID(id, transaction)) return false;
        auto timeline = TimelineTable::getForSpaceID(id, transaction);
        if (!timeline || timeline->isAccountTimeline) return false;
        if (!timeline->ownerID) return true;
        return accountID && *accountID == *timeline->ownerID;
    });
}

std::vector<Identifier> SpaceTable::getIDsForTimelineLinkID(const Identifier& timelineLinkID, Database& database) {
    return compactMapIDs(database.sqlite()->read(getIDsForTimelineLinkIDSQL, {{"id", sqliteValue(timelineLinkID)}}),
                         "id");
}

std::vector<Identifier> SpaceTable::getAccountIDsForID(const Identifier& id, DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(id, transaction);
        if (!timelineID) return std::vector<Identifier>{};
        return compactMapIDs(transaction.read("SELECT account_id\nFROM account_memberships\nWHERE timeline_id=:timeline_id;",
                                              {{"timeline_id", sqliteValue(*timelineID)}}),
                             "account_id");
    });
}

std::vector<Identifier> SpaceTable::getDeviceIDsForID(const Identifier& id, DatabaseProtocol& database) {
    return database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(id, transaction);
        if (!timelineID) return std::vector<Identifier>{};
        return compactMapIDs(transaction.read("SELECT device_id\nFROM device_memberships\nWHERE timeline_id=:timeline_id;",
                                              {{"timeline_id", sqliteValue(*timelineID)}}),
                             "device_id");
    });
}

void SpaceTable::addAccountsWithIDs(const std::vector<Identifier>& accountIDs, const Identifier& spaceID,
                                    DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(spaceID, transaction);
        if (!timelineID) return;
        transaction.inTransaction([&](DatabaseProtocol& nested) {
            AccountTable::insertMemberships(accountIDs, *timelineID, AccountTable::insertMembershipSQL, nested);
        });
    });
}

void SpaceTable::addDevicesWithIDs(const std::vector<Identifier>& deviceIDs, const Identifier& spaceID,
                                   DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(spaceID, transaction);
        if (!timelineID || deviceIDs.empty()) return;
        transaction.inTransaction([&](DatabaseProtocol& nested) {
            DeviceTable::addDeviceMemberships(deviceIDs, *timelineID, DeviceTable::insertMembershipSQL, nested);
        });
    });
}

void SpaceTable::removeAccountsWithIDs(const std::vector<Identifier>& accountIDs, const Identifier& spaceID,
                                       DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(spaceID, transaction);
        if (!timelineID) return;
        AccountTable::deleteMemberships(accountIDs, *timelineID, transaction);
    });
}

void SpaceTable::removeDevicesWithIDs(const std::vector<Identifier>& deviceIDs, const Identifier& spaceID,
                                      DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto timelineID = firstTimelineID(spaceID, transaction);
        if (!timelineID) return;
        DeviceTable::removeDeviceMemberships(deviceIDs, *timelineID, transaction);
    });
}

std::vector<Identifier> SpaceTable::getItemIDsForID(const Identifier& id, DatabaseProtocol& database) {
    return ItemMembershipTable::getItemIDs(id, database);
}

void SpaceTable::addItemsWithIDs(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                 const std::optional<Models::DayDate>& day, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        ItemMembershipTable::add(itemIDs, spaceID, transaction);
        if (!day) return;
        if (!itemIDs.empty()) {
            transaction.inTransaction([&](DatabaseProtocol& nested) {
                runForItemsInDay(insertItemInDaySQL, itemIDs, spaceID, *day, nested);
            });
        }
        for (const auto& itemID : itemIDs) ItemMembershipTable::addDay(*day, spaceID, itemID, transaction);
    });
}

void SpaceTable::removeItemsWithIDs(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                    DatabaseProtocol& database) {
    ItemMembershipTable::remove(itemIDs, spaceID, database);
}

void SpaceTable::removeItemsWithIDsFromDay(const std::vector<Identifier>& itemIDs, const Models::DayDate& day,
                                           const Identifier& spaceID, DatabaseProtocol& database) {
    if (itemIDs.empty()) return;
    database.inTransaction([&](DatabaseProtocol& transaction) {
        transaction.write("DELETE FROM items_in_days\nWHERE day=:day AND space_id=:space_id AND item_id IN (" +
                              quotedIdentifiers(itemIDs, ",") + ");",
                          {{"day", sqliteValue(day.stringValue())}, {"space_id", sqliteValue(spaceID)}});
        for (const auto& itemID : itemIDs) ItemMembershipTable::removeDay(day, spaceID, itemID, transaction);
    });
}

std::optional<Models::Item> SpaceTable::getFirstItemForID(const Identifier& id, DatabaseProtocol& database) {
    auto items = getFirstItemsForID(id, 1, database);
    if (items.empty()) return std::nullopt;
    return std::move(items.front());
}

std::vector<Models::Item> SpaceTable::getFirstItemsForID(const Identifier& id, std::optional<std::int64_t> limit,
                                                         DatabaseProtocol& database) {
    return ItemTable::records(database.read(getItemsSortedByCreatedAtForIDSQL(limit), {{"id", sqliteValue(id)}}));
}

std::optional<Models::Item> SpaceTable::getFirstItemWithLowQualityThumbnailForID(const Identifier& id,
                                                                                 DatabaseProtocol& database) {
    auto items = getItemsWithLowQualityThumbnailsSortedByCreatedAtForID(id, 1, database);
    if (items.empty()) return std::nullopt;
    return std::move(items.front());
}

std::vector<Models::Item> SpaceTable::getItemsWithLowQualityThumbnailsSortedByCreatedAtForID(
    const Identifier& id, std::optional<std::int64_t> limit, DatabaseProtocol& database) {
    return ItemTable::records(
        database.read(getItemsWithLowQualityThumbnailsSortedByCreatedAtForIDSQL(limit), {{"id", sqliteValue(id)}}));
}

std::vector<Models::DayDate> SpaceTable::getAllDaysContainingItemID(const Identifier& itemID,
                                                                    const Identifier& spaceID,
                                                                    DatabaseProtocol& database) {
    return daysOf(database.read(getAllDaysContainingItemIDSQL,
                                {{"space_id", sqliteValue(spaceID)}, {"item_id", sqliteValue(itemID)}}));
}

std::vector<Models::DayDate> SpaceTable::getDaysForID(const Identifier& spaceID, const Identifier& itemID,
                                                      DatabaseProtocol& database) {
    return getDaysOfItem(spaceID, itemID, database);
}

std::vector<Models::DayDate> SpaceTable::getAllNonEmptyDays(const Identifier& spaceID, Database& database) {
    return daysOf(database.sqlite()->read(getAllNonEmptyDaysSQL, {{"space_id", sqliteValue(spaceID)}}));
}

std::vector<Identifier> SpaceTable::getItemIDsForDay(const Models::DayDate& day, const Identifier& spaceID,
                                                     DatabaseProtocol& database) {
    return compactMapIDs(database.read("SELECT item_id\nFROM items_in_days\nWHERE day=:day AND space_id=:space_id;",
                                       {{"day", sqliteValue(day.stringValue())}, {"space_id", sqliteValue(spaceID)}}),
                         "item_id");
}

std::optional<Models::DayDate> SpaceTable::getMostRecentNonEmptyDay(const Identifier& spaceID,
                                                                    const std::optional<Identifier>& itemID,
                                                                    DatabaseProtocol& database) {
    Arguments arguments{{"space_id", sqliteValue(spaceID)}};
    std::string condition = "WHERE space_id=:space_id";
    if (itemID) {
        condition += " AND item_id=:item_id";
        arguments.emplace("item_id", sqliteValue(*itemID));
    }
    auto rows = database.read("SELECT day\nFROM items_in_days\n" + condition + "\nORDER BY day DESC\nLIMIT 1;", arguments);
    if (rows.empty()) return std::nullopt;
    auto text = SQLite::optionalValue<std::string>(rows.front(), "day");
    if (!text) return std::nullopt;
    return Models::DayDate::fromString(*text);
}

void SpaceTable::updateItemInDays(const Identifier& spaceID, const Identifier& itemID,
                                  const std::vector<Models::DayDate>& days, DatabaseProtocol& database) {
    const auto key = [](const Models::DayDate& day) { return day.stringValue(); };
    std::set<std::string> wanted;
    for (const auto& day : days) wanted.insert(key(day));
    database.inTransaction([&](DatabaseProtocol& transaction) {
        std::set<std::string> current;
        for (const auto& day : getAllDaysContainingItemID(itemID, spaceID, transaction)) current.insert(key(day));
        std::vector<Models::DayDate> toAdd;
        std::vector<Models::DayDate> toRemove;
        for (const auto& text : wanted) {
            if (!current.contains(text)) toAdd.push_back(Models::DayDate::fromString(text));
        }
        for (const auto& text : current) {
            if (!wanted.contains(text)) toRemove.push_back(Models::DayDate::fromString(text));
        }
        if (!toAdd.empty()) {
            transaction.inTransaction([&](DatabaseProtocol& nested) {
                runForDaysOfItem(insertItemInDaySQL, toAdd, spaceID, itemID, nested);
            });
        }
        deleteDaysOfItem(toRemove, spaceID, itemID, transaction);
    });
}

void SpaceTable::updateUIVersion(std::int64_t uiVersion, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("ui_version", sqliteValue(uiVersion), id, database);
}

void SpaceTable::updateName(const std::string& name, std::int64_t uiVersion, const Identifier& id,
                            DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        if (!exists(id, transaction)) throw SpaceError(id);
        transaction.write("UPDATE spaces\nSET name=:name, ui_version=:ui_version\nWHERE id=:id;",
                          {{"id", sqliteValue(id)}, {"name", sqliteValue(name)}, {"ui_version", sqliteValue(uiVersion)}});
    });
}

void SpaceTable::updateIsPinned(bool isPinned, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("is_pinned", sqliteValue(isPinned), id, database);
}

void SpaceTable::updateIsMoodboard(bool isMoodboard, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("is_moodboard", sqliteValue(isMoodboard), id, database);
}

void SpaceTable::updateIsAccountSpace(bool isAccountSpace, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("is_account_space", sqliteValue(isAccountSpace), id, database);
}

void SpaceTable::updateIsGroupedByDay(bool isGroupedByDay, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("is_grouped_by_day", sqliteValue(isGroupedByDay), id, database);
}

void SpaceTable::updateMetadata(const Models::SpaceMetadata& metadata, std::int64_t uiVersion, const Identifier& id,
                                DatabaseProtocol& database) {
    database.write("UPDATE spaces\nSET metadata=:metadata,\nui_version=:ui_version\nWHERE id=:id;",
                   {{"id", sqliteValue(id)},
                    {"metadata", sqliteValue(metadataText(metadata))},
                    {"ui_version", sqliteValue(uiVersion)}});
}

void SpaceTable::updateEncryptedMetadata(const Models::SpaceEncryptedMetadata& encryptedMetadata,
                                         std::int64_t uiVersion, const Identifier& id, DatabaseProtocol& database) {
    database.write(
        "UPDATE spaces\nSET encrypted_metadata=:encrypted_metadata,\nui_version=:ui_version\nWHERE id=:id;",
        {{"id", sqliteValue(id)},
         {"encrypted_metadata", sqliteValue(encryptedMetadataText(encryptedMetadata))},
         {"ui_version", sqliteValue(uiVersion)}});
}

void SpaceTable::updateSortBy(Models::ItemsSortingMode sortBy, const Identifier& id, DatabaseProtocol& database) {
    updateColumn("sort_items_by", sqliteValue(Models::rawValue(sortBy)), id, database);
}

void SpaceTable::updateBackground(std::optional<Models::Space::Background> background,
                                  std::optional<Models::Space::Theme> theme, std::int64_t uiVersion,
                                  const Identifier& id, DatabaseProtocol& database) {
    Arguments arguments{{"id", sqliteValue(id)},
                        {"background", background ? sqliteValue(Models::Space::rawValue(*background)) : SQLiteValue::null()},
                        {"ui_version", sqliteValue(uiVersion)}};
    if (!theme) {
        return database.write("UPDATE spaces\nSET background=:background, ui_version=:ui_version\nWHERE id=:id;",
                              arguments);
    }
    arguments.emplace("theme", sqliteValue(theme->rawValue()));
    database.write("UPDATE spaces\nSET background=:background, theme=:theme, ui_version=:ui_version\nWHERE id=:id;",
                   arguments);
}

void SpaceTable::setLocalViewedAt(Date localViewedAt, const Identifier& id, DatabaseProtocol& database) {
    database.write("UPDATE spaces\nSET local_viewed_at=:local_viewed_at\nWHERE id=:id AND local_viewed_at is NULL;",
                   {{"id", sqliteValue(id)}, {"local_viewed_at", sqliteValue(localViewedAt)}});
}

}  // namespace quoril::Database
