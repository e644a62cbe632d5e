#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/ItemMembership.hpp"

namespace quoril::Database {

// An item's membership of a space, keyed by (space, item); no common operations by identifier.
struct ItemMembershipTable {
    static constexpr const char* getForSpaceIDAndItemIDSQL =
        "SELECT * FROM item_memberships\nWHERE space_id=:space_id AND item_id=:item_id;";
    static constexpr const char* getAllForSpaceIDSQL = "SELECT * FROM item_memberships\nWHERE space_id=:space_id;";
    static constexpr const char* getAllForSpaceIDAndDaySQL =
        "SELECT im.* \nFROM item_memberships im\nJOIN items_in_days iid \nON im.space_id = iid.space_id \n"
        "AND im.item_id = iid.item_id\nWHERE iid.day = :day\nAND iid.space_id = :space_id;";
    static const char* const addDaySQL;
    static const char* const removeDaySQL;

    static Arguments asArguments(const Models::ItemMembership& membership);
    static Models::ItemMembership fromRow(const Row& row);
    static std::vector<Models::ItemMembership> records(const Rows& rows);

    // An existing membership of the same space and item is left unchanged.
    static void insert(const Models::ItemMembership& membership, DatabaseProtocol& database);
    // A stored membership changes only for a higher generation; its local creation time and interface
    // version never change.
    static void upsert(const Models::ItemMembership& membership, DatabaseProtocol& database);

    static std::optional<Models::ItemMembership> getForSpaceID(const Identifier& spaceID, const Identifier& itemID,
                                                               DatabaseProtocol& database);
    static std::vector<Identifier> getItemIDs(const Identifier& spaceID, DatabaseProtocol& database);
    static std::vector<Identifier> getSpaceIDs(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Identifier> getSpaceIDsSortedByMostRecentMembership(const Identifier& itemID,
                                                                           DatabaseProtocol& database);
    static std::string getItemIDsInSpaceSortedByCreatedAtSQL(std::optional<std::int64_t> limit);
    static std::vector<Identifier> getItemIDsInSpaceSortedByCreatedAt(const Identifier& spaceID,
                                                                      std::optional<std::int64_t> limit,
                                                                      DatabaseProtocol& database);
    static std::string getItemIDsInSpaceAndDaySortedByCreatedAtSQL(std::optional<std::int64_t> limit);
    static std::vector<Identifier> getItemIDsInSpaceAndDaySortedByCreatedAt(const Identifier& spaceID,
                                                                            const Models::DayDate& day,
                                                                            std::optional<std::int64_t> limit,
                                                                            DatabaseProtocol& database);
    static std::vector<Models::ItemMembership> getAllForItemID(const Identifier& itemID, DatabaseProtocol& database);

    // New memberships of the items (generation 0, empty metadata, one creation time for the call); existing
    // ones stay as stored. The first failure rolls the whole call back.
    static void add(const std::vector<Identifier>& itemIDs, const Identifier& spaceID, DatabaseProtocol& database);
    // No statement for an empty list; the memberships' days go with them.
    static void remove(const std::vector<Identifier>& itemIDs, const Identifier& spaceID, DatabaseProtocol& database);
    static void addDay(const Models::DayDate& day, const Identifier& spaceID, const Identifier& itemID,
                       DatabaseProtocol& database);
    static void removeDay(const Models::DayDate& day, const Identifier& spaceID, const Identifier& itemID,
                          DatabaseProtocol& database);
    static void update(const std::vector<Models::ItemReaction>& reactions, std::optional<std::int64_t> uiVersion,
                       const Identifier& itemID, const Identifier& spaceID, DatabaseProtocol& database);
};

void createItemMembershipsTable(DatabaseProtocol& database);
// The index that lets an item's delete find its memberships (and the cascade) without scanning them all.
// It is made at every open, so files of the current version gain it without a new version.
void createItemMembershipsItemIDIndex(DatabaseProtocol& database);

}  // namespace quoril::Database
