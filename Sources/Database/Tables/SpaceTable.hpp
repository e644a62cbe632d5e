#pragma once

#include "Database/Database.hpp"
#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/Space.hpp"

namespace quoril::Database {

enum class SpaceCodingErrorCase { couldNotDecodeCompareBase, couldNotEncodeEncryptedMetadata, couldNotEncodeMetadata };

class SpaceCodingError : public CaseError<SpaceCodingErrorCase> {
public:
    explicit SpaceCodingError(SpaceCodingErrorCase errorCase);
};

// A space that the operation needs does not exist; carries its identifier.
class SpaceError : public Error {
public:
    explicit SpaceError(Identifier spaceID);
    const Identifier& spaceID() const noexcept { return spaceID_; }

private:
    Identifier spaceID_;
};

// Every space the user can see, with its members, items and days.
template <>
struct RecordTable<Models::Space> : TableOperations<Models::Space, RecordTable<Models::Space>> {
    static constexpr std::string_view tableName = "spaces";

    // Statements built around the engine's localized standard collation.
    static const std::string& getAllSQL();
    static const std::string& getAllIDsSQL();
    static constexpr const char* getAccountSpaceSQL = "SELECT * FROM spaces WHERE is_account_space=1 LIMIT 1;";
    static constexpr const char* getForTimelineIDSQL =
        "SELECT s.*\nFROM spaces s\nJOIN timelines t ON s.id = t.space_id\nWHERE t.id = :timeline_id;";
    static const std::string& getFirstContainingItemIDSQL();
    static const std::string& getAllContainingItemIDSQL();
    static const std::string& getAllPinnedSpacesSQL();
    static const std::string& getAllRegularSpacesSQL();
    static std::string getRecentsSQL(std::optional<std::int64_t> limit);
    static constexpr const char* getIsLockedSQL =
        "SELECT COALESCE(json_extract(metadata, '$.is_locked'), 0) AS is_locked\nFROM spaces\nWHERE id=:id;";
    static constexpr const char* getThemeSQL = "SELECT theme\nFROM spaces\nWHERE id=:id;";
    static constexpr const char* getThemeAndBackgroundForIDSQL =
        "SELECT theme, background, ui_version\nFROM spaces\nWHERE id=:id;";
    static constexpr const char* getSpaceSharingInfoForIDSQL =
        "SELECT\ns.name AS name,\ns.theme AS theme,\nim.item_id AS item_id,\nt.owner_id AS owner_id,\n"
        "s.email_address AS email_address\nFROM spaces s\nJOIN timelines t ON s.id = t.space_id\n"
        "LEFT JOIN item_memberships im ON s.id = im.space_id\nWHERE s.id = :id\nORDER BY im.item_id\nLIMIT 1;";
    static constexpr const char* getIDsForTimelineLinkIDSQL =
        "SELECT tl.space_id AS id\nFROM timelines tl\nLEFT JOIN timeline_links tll ON tll.timeline_id = tl.id\n"
        "WHERE tll.id=:id;";
    static constexpr const char* getAccountIDsForIDSQL =
        "SELECT am.account_id AS account_id\nFROM account_memberships am\nJOIN timelines t ON t.id = am.timeline_id\n"
        "WHERE t.space_id=:id;";
    static constexpr const char* getAccountsInSpaceForIDSQL =
        "SELECT a.*\nFROM account_memberships am\nJOIN timelines t ON t.id = am.timeline_id\n"
        "JOIN accounts a ON a.id = am.account_id\nWHERE t.space_id=:id\nORDER BY created_at;";
    static constexpr const char* getAccountsNotInSpaceForIDSQL =
        "SELECT a.*\nFROM accounts a\nWHERE a.id NOT IN (\n    SELECT am.account_id\n"
        "    FROM account_memberships am\n    JOIN timelines t ON t.id = am.timeline_id\n    WHERE t.space_id=:id\n"
        ")\nORDER BY created_at;";
    static constexpr const char* getDeviceIDsForIDSQL =
        "SELECT dm.device_id AS device_id\nFROM device_memberships dm\nJOIN timelines t ON t.id = dm.timeline_id\n"
        "WHERE t.space_id=:id;";
    static constexpr const char* getAllDaysContainingItemIDSQL =
        "SELECT DISTINCT day\nFROM items_in_days\nWHERE space_id=:space_id AND item_id=:item_id\nORDER BY day ASC;";
    static constexpr const char* getAllNonEmptyDaysSQL =
        "SELECT DISTINCT day\nFROM items_in_days\nWHERE space_id=:space_id\nORDER BY day ASC;";
    static std::string getItemsSortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit);
    static std::string getItemsInDaySortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit);
    static std::string getItemsWithLowQualityThumbnailsSortedByCreatedAtForIDSQL(std::optional<std::int64_t> limit);

    static Arguments asArguments(const Models::Space& space);
    static Models::Space fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::Space& space, DatabaseProtocol& database);
    // A stored space changes only for a higher generation, and only in what the server owns.
    static void upsert(const Models::Space& space, DatabaseProtocol& database);

    static std::vector<Models::Space> getAll(DatabaseProtocol& database);
    // The identifiers in name order; a row that is no identifier fails the call.
    static std::vector<Identifier> getAllIDs(DatabaseProtocol& database);
    static std::optional<Models::Space> getAccountSpace(DatabaseProtocol& database);
    static std::optional<Models::Space> getForTimelineID(const Identifier& timelineID, DatabaseProtocol& database);
    static std::optional<Models::Space> getFirstContainingItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Models::Space> getAllContainingItemID(const Identifier& itemID, DatabaseProtocol& database);
    static std::vector<Models::Space> getAllPinned(DatabaseProtocol& database);
    static std::vector<Identifier> getAllPinnedIDs(DatabaseProtocol& database);
    static bool getIsLockedForID(const Identifier& id, DatabaseProtocol& database);
    static Models::Space::Theme getThemeForID(const Identifier& id, DatabaseProtocol& database);
    static bool canSpaceWithIDBeDeletedBy(const Identifier& id, const std::optional<Identifier>& accountID,
                                          DatabaseProtocol& database);
    // Reads committed data through the database's own connection, outside any caller's transaction.
    static std::vector<Identifier> getIDsForTimelineLinkID(const Identifier& timelineLinkID, Database& database);

    // Members of the space's first timeline; a space without a timeline has none and changes nothing.
    static std::vector<Identifier> getAccountIDsForID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Identifier> getDeviceIDsForID(const Identifier& id, DatabaseProtocol& database);
    static void addAccountsWithIDs(const std::vector<Identifier>& accountIDs, const Identifier& spaceID,
                                   DatabaseProtocol& database);
    static void addDevicesWithIDs(const std::vector<Identifier>& deviceIDs, const Identifier& spaceID,
                                  DatabaseProtocol& database);
    static void removeAccountsWithIDs(const std::vector<Identifier>& accountIDs, const Identifier& spaceID,
                                      DatabaseProtocol& database);
    static void removeDevicesWithIDs(const std::vector<Identifier>& deviceIDs, const Identifier& spaceID,
                                     DatabaseProtocol& database);

    // Items of the space.
    static std::vector<Identifier> getItemIDsForID(const Identifier& id, DatabaseProtocol& database);
    static void addItemsWithIDs(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                const std::optional<Models::DayDate>& day, DatabaseProtocol& database);
    static void removeItemsWithIDs(const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                                   DatabaseProtocol& database);
    // Takes the items off one day; their memberships stay.
    static void removeItemsWithIDsFromDay(const std::vector<Identifier>& itemIDs, const Models::DayDate& day,
                                          const Identifier& spaceID, DatabaseProtocol& database);
    static std::optional<Models::Item> getFirstItemForID(const Identifier& id, DatabaseProtocol& database);
    static std::vector<Models::Item> getFirstItemsForID(const Identifier& id, std::optional<std::int64_t> limit,
                                                        DatabaseProtocol& database);
    static std::optional<Models::Item> getFirstItemWithLowQualityThumbnailForID(const Identifier& id,
                                                                                DatabaseProtocol& database);
    static std::vector<Models::Item> getItemsWithLowQualityThumbnailsSortedByCreatedAtForID(
        const Identifier& id, std::optional<std::int64_t> limit, DatabaseProtocol& database);

    // Days of the space.
    static std::vector<Models::DayDate> getAllDaysContainingItemID(const Identifier& itemID, const Identifier& spaceID,
                                                                   DatabaseProtocol& database);
    static std::vector<Models::DayDate> getDaysForID(const Identifier& spaceID, const Identifier& itemID,
                                                     DatabaseProtocol& database);
    static std::vector<Models::DayDate> getAllNonEmptyDays(const Identifier& spaceID, Database& database);
    static std::vector<Identifier> getItemIDsForDay(const Models::DayDate& day, const Identifier& spaceID,
                                                    DatabaseProtocol& database);
    static std::optional<Models::DayDate> getMostRecentNonEmptyDay(const Identifier& spaceID,
                                                                   const std::optional<Identifier>& itemID,
                                                                   DatabaseProtocol& database);
    // Makes the item's day rows in the space equal to the days given (duplicates count once).
    static void updateItemInDays(const Identifier& spaceID, const Identifier& itemID,
                                 const std::vector<Models::DayDate>& days, DatabaseProtocol& database);

    // Single fields; a missing space changes nothing, except for the name, which refuses it (SpaceError).
    static void updateUIVersion(std::int64_t uiVersion, const Identifier& id, DatabaseProtocol& database);
    static void updateName(const std::string& name, std::int64_t uiVersion, const Identifier& id,
                           DatabaseProtocol& database);
    static void updateIsPinned(bool isPinned, const Identifier& id, DatabaseProtocol& database);
    static void updateIsMoodboard(bool isMoodboard, const Identifier& id, DatabaseProtocol& database);
    static void updateIsAccountSpace(bool isAccountSpace, const Identifier& id, DatabaseProtocol& database);
    static void updateIsGroupedByDay(bool isGroupedByDay, const Identifier& id, DatabaseProtocol& database);
    static void updateMetadata(const Models::SpaceMetadata& metadata, std::int64_t uiVersion, const Identifier& id,
                               DatabaseProtocol& database);
    static void updateEncryptedMetadata(const Models::SpaceEncryptedMetadata& encryptedMetadata,
                                        std::int64_t uiVersion, const Identifier& id, DatabaseProtocol& database);
    static void updateSortBy(Models::ItemsSortingMode sortBy, const Identifier& id, DatabaseProtocol& database);
    // No background clears it; no theme keeps the stored one.
    static void updateBackground(std::optional<Models::Space::Background> background,
                                 std::optional<Models::Space::Theme> theme, std::int64_t uiVersion,
                                 const Identifier& id, DatabaseProtocol& database);
    // Only the first call for a space has an effect.
    static void setLocalViewedAt(Date localViewedAt, const Identifier& id, DatabaseProtocol& database);
};

using SpaceTable = RecordTable<Models::Space>;

}  // namespace quoril::Database
