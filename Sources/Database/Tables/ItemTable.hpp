#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Item.hpp"

namespace quoril::Database {

enum class ItemCodingErrorCase { couldNotDecodeCompareBase, couldNotEncodeEncryptedMetadata };

class ItemCodingError : public CaseError<ItemCodingErrorCase> {
public:
    explicit ItemCodingError(ItemCodingErrorCase errorCase);
};

// Every saved item: creator, generation, its key (sealed at rest), metadata and merge base.
template <>
struct RecordTable<Models::Item> : TableOperations<Models::Item, RecordTable<Models::Item>> {
    static constexpr std::string_view tableName = "items";

    static constexpr const char* getAllSQL = "SELECT * FROM items\nORDER BY local_created_at DESC, id DESC;";
    // Attachments of the item's attachments whose plain type is a thumbnail, with their file columns.
    static const std::string& getThumbnailsForIDSQL();

    static Arguments asArguments(const Models::Item& item);
    static Models::Item fromRow(const Row& row);

    static void executeCreateTableAndIndexes(DatabaseProtocol& database);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const Models::Item& item, DatabaseProtocol& database);
    static void insertOrIgnore(const Models::Item& item, DatabaseProtocol& database);
    // A stored item changes only for a higher generation; its local creation time and interface version
    // never change.
    static void upsert(const Models::Item& item, DatabaseProtocol& database);
    static void update(const Models::ItemEncryptedMetadata& encryptedMetadata, std::int64_t uiVersion,
                       const Identifier& id, DatabaseProtocol& database);

    // The event under which the lists below log an item they leave out: a row that does not read (a key
    // that no longer opens) is skipped, so one damaged item never hides the others.
    static constexpr const char* skippedRowEvent = "item-skipped";
    static std::vector<Models::Item> getAll(DatabaseProtocol& database);
    // Newest identifier first; a limit of none reads "LIMIT -1", a negative one throws DatabaseLimitError.
    static std::string getForIDsSQL(const std::vector<Identifier>& ids, std::optional<std::int64_t> limit);
    static std::vector<Models::Item> getForIDs(const std::vector<Identifier>& ids, std::optional<std::int64_t> limit,
                                               DatabaseProtocol& database);
    // How many of the listed items were stored on the UTC day of the item's local creation.
    static std::int64_t getCount(const Models::Item& createdSameDayAs, const std::vector<Identifier>& ids,
                                 DatabaseProtocol& database);
    static std::string getIDsWithOriginalAttachmentSQL(const std::vector<Identifier>& ids);
    // One entry per matching attachment; rows without a valid identifier are skipped.
    static std::vector<Identifier> getIDsWithOriginalAttachment(const std::vector<Identifier>& ids,
                                                                DatabaseProtocol& database);
    // The thumbnails with a file row of the item's attachments, in the order the database gives them.
    static std::vector<Models::Attachment> getThumbnailsForID(const Identifier& id, DatabaseProtocol& database);
    // The first of them (the statement has no order: the database's first row), or none.
    static std::optional<Models::Attachment> getThumbnailForID(const Identifier& id, DatabaseProtocol& database);
};

using ItemTable = RecordTable<Models::Item>;

// The days under which each item is filed in each space: rows of items_in_days, which follow their item
// membership (cascade).
inline constexpr const char* insertItemInDaySQL =
    "INSERT OR IGNORE INTO items_in_days (space_id, item_id, day) VALUES (:space_id, :item_id, :day);";
void createItemsInDaysTable(DatabaseProtocol& database);
// One write of the statement per item, with :space_id, :item_id and :day; the first failure stops it.
void runForItemsInDay(const std::string& sql, const std::vector<Identifier>& itemIDs, const Identifier& spaceID,
                      const Models::DayDate& day, DatabaseProtocol& database);
// One write of the statement per day.
void runForDaysOfItem(const std::string& sql, const std::vector<Models::DayDate>& days, const Identifier& spaceID,
                      const Identifier& itemID, DatabaseProtocol& database);
// A day that is missing or not text fails with SQLITE_MISMATCH, a text that is no day with the parser's error.
std::vector<Models::DayDate> getDaysOfItem(const Identifier& spaceID, const Identifier& itemID,
                                           DatabaseProtocol& database);
// No statement for an empty list.
void deleteDaysOfItem(const std::vector<Models::DayDate>& days, const Identifier& spaceID, const Identifier& itemID,
                      DatabaseProtocol& database);

}  // namespace quoril::Database
