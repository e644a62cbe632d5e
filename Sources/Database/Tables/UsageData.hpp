#pragma once

#include "Database/Tables/DatabaseTable.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <variant>

// The device's usage counters: one row of the table "usage_data" whose "data" is one JSON object, a member
// per counter. Every change is one UPDATE whose arithmetic runs inside SQLite, so increments from several
// processes each add one, and the metrics process subtracts exactly what it reported.
namespace quoril::Database {

class Database;

// The product metrics, in report order; encoded with the field names as keys (all required to decode).
struct Metrics {
    std::int64_t accountGenerationInconsistencyCount = 0;
    std::int64_t activateAppCount = 0;
    std::int64_t copyItemToSpaceCount = 0;
    std::int64_t copyPrivateItemLinkCount = 0;
    std::int64_t copyPublicItemLinkCount = 0;
    std::int64_t createSmartDocumentCount = 0;
    std::int64_t followUpSmartDocumentCount = 0;
    std::int64_t launchAppCount = 0;
    std::int64_t missingKeyPairsForAccountCount = 0;
    std::int64_t missingKeyPairsForDeviceCount = 0;
    std::int64_t shareSpaceDirectlyWithFriendCount = 0;
    std::int64_t shareSpaceViaShareSheetCount = 0;
    std::int64_t smartRenameCount = 0;
    std::int64_t viewTodaySpaceCount = 0;
    std::int64_t viewWhatsNewCount = 0;

    bool isEmpty() const noexcept;
    JSON toJSON() const;
    static Metrics fromJSON(const JSON& value);
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

// The counts that decide when to ask for a rating, and when that was last asked.
struct RatingPromptMetrics {
    std::int64_t createItemCount = 0;
    std::int64_t createSpaceCount = 0;
    std::int64_t launchAppCount = 0;
    std::int64_t shareSpaceDirectlyWithFriendCount = 0;
    std::int64_t shareSpaceViaShareSheetCount = 0;
    std::optional<Date> showedRatingPromptAt;
    friend bool operator==(const RatingPromptMetrics&, const RatingPromptMetrics&) = default;
};

// The usage-data row as a record: its id is always the usage-data identifier.
struct UsageDataTable {
    Identifier id;
    JSON data;
    Date updatedAt;
    friend bool operator==(const UsageDataTable&, const UsageDataTable&) = default;
};

template <>
struct RecordTable<UsageDataTable> : TableOperations<UsageDataTable, RecordTable<UsageDataTable>> {
    static constexpr std::string_view tableName = "usage_data";

    static Arguments asArguments(const UsageDataTable& record);
    // Data that is not JSON throws the JSON reader's error.
    static UsageDataTable fromRow(const Row& row);
    static void createTableAndIndexes(DatabaseProtocol& database);
    static void insert(const UsageDataTable& record, DatabaseProtocol& database);
};

namespace UsageData {

// The row's key: the identifier whose text is "dXNhZ2VfZGF0YV9pZA" (the bytes of "usage_data_id").
const Identifier& id();

// The stored members: "metrics_" or "ratings_" followed by the key's raw value.
enum class MetricsKey {
    accountGenerationInconsistencyCount,
    activateAppCount,
    copyItemToSpaceCount,
    copyPrivateItemLinkCount,
    copyPublicItemLinkCount,
    createSmartDocumentCount,
    followUpSmartDocumentCount,
    launchAppCount,
    missingKeyPairsForAccountCount,
    missingKeyPairsForDeviceCount,
    shareSpaceDirectlyWithFriendCount,
    shareSpaceViaShareSheetCount,
    smartRenameCount,
    viewTodaySpaceCount,
    viewWhatsNewCount,
};
enum class RatingsKey {
    createItemCount,
    createSpaceCount,
    launchAppCount,
    shareSpaceDirectlyWithFriendCount,
    shareSpaceViaShareSheetCount,
    showedRatingRequestAt,
};
using CodingKey = std::variant<MetricsKey, RatingsKey>;
std::string_view rawValue(MetricsKey key);
std::string_view rawValue(RatingsKey key);
std::string memberName(const CodingKey& key);
// None for a name that is neither prefix followed by one of that prefix's raw values.
std::optional<CodingKey> codingKey(std::string_view memberName);

// The table without IF NOT EXISTS (a new database).
void createTableAndIndexes(DatabaseProtocol& database);

// With no row, all zeros (and no prompt time); a member that is absent or not a number counts 0.
Metrics getMetrics(DatabaseProtocol& database);
RatingPromptMetrics getRatingPromptMetrics(DatabaseProtocol& database);

// Each adds one to its members in one transaction, creating the row ({} and the current time) when there
// is none.
void incrementAccountGenerationInconsistencyCount(DatabaseProtocol& database);
void incrementActivateAppCount(DatabaseProtocol& database);
void incrementCopyItemToSpaceCount(DatabaseProtocol& database);
void incrementCopyPrivateItemLinkCount(DatabaseProtocol& database);
void incrementCopyPublicItemLinkCount(DatabaseProtocol& database);
void incrementCreateItemCount(DatabaseProtocol& database);
void incrementCreateSmartDocumentCount(DatabaseProtocol& database);
void incrementCreateSpaceCount(DatabaseProtocol& database);
void incrementFollowUpSmartDocumentCount(DatabaseProtocol& database);
void incrementLaunchAppCount(DatabaseProtocol& database);
void incrementMissingKeyPairsForAccountCount(DatabaseProtocol& database);
void incrementMissingKeyPairsForDeviceCount(DatabaseProtocol& database);
void incrementShareSpaceDirectlyWithFriendCount(DatabaseProtocol& database);
void incrementShareSpaceViaShareSheetCount(DatabaseProtocol& database);
void incrementSmartRenameCount(DatabaseProtocol& database);
void incrementViewTodaySpaceCount(DatabaseProtocol& database);
void incrementViewWhatsNewCount(DatabaseProtocol& database);

void updateShowedRatingRequestAt(Date date, DatabaseProtocol& database);

// Subtract what was reported, never below 0, in one transaction; no row is created. A negative count is
// refused (SQLITE_RANGE) before anything is written: it would raise a counter.
void decrementMetrics(const Metrics& metrics, DatabaseProtocol& database);
void decrementRatingPromptMetrics(const RatingPromptMetrics& ratings, DatabaseProtocol& database);

// The counters after every change, a new value only when it differs from the last.
AnyPublisher<Metrics> metricsPublisher(Database& database);
AnyPublisher<RatingPromptMetrics> ratingPromptMetricsPublisher(Database& database);

}  // namespace UsageData

}  // namespace quoril::Database
