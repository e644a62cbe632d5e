#include "Database/Tables/UsageData.hpp"

#include "Database/Database.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/TryMap.hpp"
#include "SQLite/SQLiteError.hpp"

#include <array>
#include <chrono>
#include <string>
#include <utility>

namespace quoril::Database {

using SQLite::sqliteValue;
using UsageData::MetricsKey;
using UsageData::RatingsKey;

namespace {

// Each metric: its field, its name in the encoded metrics and its key in the row.
struct MetricField {
    std::int64_t Metrics::*field;
    const char* name;
    MetricsKey key;
    const char* rawValue;
};
constexpr std::array<MetricField, 15> metricFields{{
    {&Metrics::accountGenerationInconsistencyCount, "accountGenerationInconsistencyCount",
     MetricsKey::accountGenerationInconsistencyCount, "account_generation_inconsistency_count"},
    {&Metrics::activateAppCount, "activateAppCount", MetricsKey::activateAppCount, "activate_app_count"},
    {&Metrics::copyItemToSpaceCount, "copyItemToSpaceCount", MetricsKey::copyItemToSpaceCount,
     "copy_item_to_space_count"},
    {&Metrics::copyPrivateItemLinkCount, "copyPrivateItemLinkCount", MetricsKey::copyPrivateItemLinkCount,
     "copy_private_item_link_count"},
    {&Metrics::copyPublicItemLinkCount, "copyPublicItemLinkCount", MetricsKey::copyPublicItemLinkCount,
     "copy_public_item_link_count"},
    {&Metrics::createSmartDocumentCount, "createSmartDocumentCount", MetricsKey::createSmartDocumentCount,
     "create_smart_document_count"},
    {&Metrics::followUpSmartDocumentCount, "followUpSmartDocumentCount", MetricsKey::followUpSmartDocumentCount,
     "follow_up_smart_document_count"},
    {&Metrics::launchAppCount, "launchAppCount", MetricsKey::launchAppCount, "launch_app_count"},
    {&Metrics::missingKeyPairsForAccountCount, "missingKeyPairsForAccountCount",
     MetricsKey::missingKeyPairsForAccountCount, "missing_key_pairs_for_account_count"},
    {&Metrics::missingKeyPairsForDeviceCount, "missingKeyPairsForDeviceCount",
     MetricsKey::missingKeyPairsForDeviceCount, "missing_key_pairs_for_device_count"},
    {&Metrics::shareSpaceDirectlyWithFriendCount, "shareSpaceDirectlyWithFriendCount",
     MetricsKey::shareSpaceDirectlyWithFriendCount, "share_space_directly_with_friend_count"},
    {&Metrics::shareSpaceViaShareSheetCount, "shareSpaceViaShareSheetCount", MetricsKey::shareSpaceViaShareSheetCount,
     "share_space_via_share_sheet_count"},
    {&Metrics::smartRenameCount, "smartRenameCount", MetricsKey::smartRenameCount, "smart_rename_count"},
    {&Metrics::viewTodaySpaceCount, "viewTodaySpaceCount", MetricsKey::viewTodaySpaceCount, "view_today_space_count"},
    {&Metrics::viewWhatsNewCount, "viewWhatsNewCount", MetricsKey::viewWhatsNewCount, "view_whats_new_count"},
}};

// The rating counts (the prompt time is apart: it is a date, not a count).
struct RatingField {
    std::int64_t RatingPromptMetrics::*field;
    RatingsKey key;
};
constexpr std::array<RatingField, 5> ratingFields{{
    {&RatingPromptMetrics::createItemCount, RatingsKey::createItemCount},
    {&RatingPromptMetrics::createSpaceCount, RatingsKey::createSpaceCount},
    {&RatingPromptMetrics::launchAppCount, RatingsKey::launchAppCount},
    {&RatingPromptMetrics::shareSpaceDirectlyWithFriendCount, RatingsKey::shareSpaceDirectlyWithFriendCount},
    {&RatingPromptMetrics::shareSpaceViaShareSheetCount, RatingsKey::shareSpaceViaShareSheetCount},
}};
constexpr std::array<std::pair<RatingsKey, const char*>, 6> ratingRawValues{{
    {RatingsKey::createItemCount, "create_item_count"},
    {RatingsKey::createSpaceCount, "create_space_count"},
    {RatingsKey::launchAppCount, "launch_app_count"},
    {RatingsKey::shareSpaceDirectlyWithFriendCount, "share_space_directly_with_friend_count"},
    {RatingsKey::shareSpaceViaShareSheetCount, "share_space_via_share_sheet_count"},
    {RatingsKey::showedRatingRequestAt, "showed_rating_request_at"},
}};

constexpr const char* getSQL = "SELECT * FROM usage_data WHERE id=:id;";

Arguments idArgument() {
    return {{"id", sqliteValue(UsageData::id())}};
}

// The member's JSON path, written into statement text: member names are this file's constants.
std::string path(const UsageData::CodingKey& key) {
    return "'$." + UsageData::memberName(key) + "'";
}

Metrics metricsOf(const std::optional<UsageDataTable>& record) {
    Metrics metrics;
    if (!record) return metrics;
    for (const auto& field : metricFields) {
        metrics.*field.field = record->data.intValue(UsageData::memberName(field.key)).value_or(0);
    }
    return metrics;
}

RatingPromptMetrics ratingsOf(const std::optional<UsageDataTable>& record) {
    RatingPromptMetrics ratings;
    if (!record) return ratings;
    for (const auto& field : ratingFields) {
        ratings.*field.field = record->data.intValue(UsageData::memberName(field.key)).value_or(0);
    }
    if (const auto* text = record->data.stringValue(UsageData::memberName(RatingsKey::showedRatingRequestAt))) {
        ratings.showedRatingPromptAt = SQLite::PreciseDateFormatter::date(*text);
    }
    return ratings;
}

std::optional<UsageDataTable> stored(DatabaseProtocol& database) {
    return RecordTable<UsageDataTable>::firstRecord(database.read(getSQL, idArgument()));
}

// The row, made ({} and the current time) when the table has none.
void ensureRow(DatabaseProtocol& transaction) {
    if (!transaction.read("SELECT id FROM usage_data;").empty()) return;
    RecordTable<UsageDataTable>::insert({UsageData::id(), JSON::dictionary(), Date(std::chrono::system_clock::now())},
                                        transaction);
}

// One transaction: the row made when missing, then each member raised by one. A member that is absent or
// not a number counts from 0.
void increment(DatabaseProtocol& database, std::initializer_list<UsageData::CodingKey> keys) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        ensureRow(transaction);
        for (const auto& key : keys) {
            transaction.write("UPDATE usage_data SET data = json_set(data, " + path(key) +
                                  ", COALESCE(CAST(json_extract(data, " + path(key) +
                                  ") AS INTEGER), 0) + 1) WHERE id=:id",
                              idArgument());
        }
    });
}

// Each (member, amount) subtracted in one transaction, never below 0.
void decrement(DatabaseProtocol& database, const std::vector<std::pair<UsageData::CodingKey, std::int64_t>>& amounts) {
    for (const auto& [key, amount] : amounts) {
        if (amount < 0) {
            throw SQLite::SQLiteError(SQLite::SQLiteError::range.rawValue(),
                                      "negative count for " + UsageData::memberName(key));
        }
    }
    database.inTransaction([&](DatabaseProtocol& transaction) {
        for (const auto& [key, amount] : amounts) {
            auto arguments = idArgument();
            arguments.emplace("value", sqliteValue(amount));
            transaction.write("UPDATE usage_data SET data = json_set(data, " + path(key) +
                                  ", max(COALESCE(CAST(json_extract(data, " + path(key) +
                                  ") AS INTEGER), 0) - :value, 0)) WHERE id=:id",
                              arguments);
        }
    });
}

}  // namespace

// MARK: values

bool Metrics::isEmpty() const noexcept {
    return *this == Metrics{};
}

JSON Metrics::toJSON() const {
    auto json = JSON::dictionary();
    for (const auto& field : metricFields) json.set(field.name, JSON(this->*field.field));
    return json;
}

Metrics Metrics::fromJSON(const JSON& value) {
    Models::JSONReader reader(value);
    Metrics metrics;
    for (const auto& field : metricFields) metrics.*field.field = reader.decode<std::int64_t>(field.name);
    return metrics;
}

// MARK: the table

Arguments RecordTable<UsageDataTable>::asArguments(const UsageDataTable& record) {
    return {{"id", sqliteValue(record.id)},
            {"data", sqliteValue(record.data.encode())},
            {"updated_at", sqliteValue(record.updatedAt)}};
}

UsageDataTable RecordTable<UsageDataTable>::fromRow(const Row& row) {
    auto data = JSON::decode(SQLite::value<std::string>(row, "data"));
    auto updatedAt = SQLite::value<Date>(row, "updated_at");
    return {UsageData::id(), std::move(data), updatedAt};
}

void RecordTable<UsageDataTable>::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE usage_data (\n"
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'),\n"
                                   "data TEXT CHECK(typeof(data) = 'text'),\n"
                                   "updated_at TEXT CHECK(typeof(updated_at) = 'text'));"});
}

void RecordTable<UsageDataTable>::insert(const UsageDataTable& record, DatabaseProtocol& database) {
    database.write("INSERT INTO usage_data (id, data, updated_at) VALUES (:id, :data, :updated_at);",
                   asArguments(record));
}

// MARK: counters

namespace UsageData {

const Identifier& id() {
    static const Identifier usageDataID = Identifier::fromBase64URLEncoded("dXNhZ2VfZGF0YV9pZA");
    return usageDataID;
}

std::string_view rawValue(MetricsKey key) {
    return metricFields[static_cast<std::size_t>(key)].rawValue;
}

std::string_view rawValue(RatingsKey key) {
    return ratingRawValues[static_cast<std::size_t>(key)].second;
}

std::string memberName(const CodingKey& key) {
    return std::visit(
        [](auto named) {
            constexpr bool isMetric = std::is_same_v<decltype(named), MetricsKey>;
            return std::string(isMetric ? "metrics_" : "ratings_") + std::string(rawValue(named));
        },
        key);
}

std::optional<CodingKey> codingKey(std::string_view memberName) {
    if (memberName.starts_with("metrics_")) {
        memberName.remove_prefix(8);
        for (const auto& field : metricFields) {
            if (memberName == field.rawValue) return field.key;
        }
        return std::nullopt;
    }
    if (memberName.starts_with("ratings_")) {
        memberName.remove_prefix(8);
        for (const auto& [key, raw] : ratingRawValues) {
            if (memberName == raw) return key;
        }
    }
    return std::nullopt;
}

void createTableAndIndexes(DatabaseProtocol& database) {
    RecordTable<UsageDataTable>::createTableAndIndexes(database);
}

Metrics getMetrics(DatabaseProtocol& database) {
    return metricsOf(stored(database));
}

RatingPromptMetrics getRatingPromptMetrics(DatabaseProtocol& database) {
    return ratingsOf(stored(database));
}

void incrementAccountGenerationInconsistencyCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::accountGenerationInconsistencyCount});
}
void incrementActivateAppCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::activateAppCount});
}
void incrementCopyItemToSpaceCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::copyItemToSpaceCount});
}
void incrementCopyPrivateItemLinkCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::copyPrivateItemLinkCount});
}
void incrementCopyPublicItemLinkCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::copyPublicItemLinkCount});
}
void incrementCreateItemCount(DatabaseProtocol& database) {
    increment(database, {RatingsKey::createItemCount});
}
void incrementCreateSmartDocumentCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::createSmartDocumentCount});
}
void incrementCreateSpaceCount(DatabaseProtocol& database) {
    increment(database, {RatingsKey::createSpaceCount});
}
void incrementFollowUpSmartDocumentCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::followUpSmartDocumentCount});
}
void incrementLaunchAppCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::launchAppCount, RatingsKey::launchAppCount});
}
void incrementMissingKeyPairsForAccountCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::missingKeyPairsForAccountCount});
}
void incrementMissingKeyPairsForDeviceCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::missingKeyPairsForDeviceCount});
}
void incrementShareSpaceDirectlyWithFriendCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::shareSpaceDirectlyWithFriendCount, RatingsKey::shareSpaceDirectlyWithFriendCount});
}
void incrementShareSpaceViaShareSheetCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::shareSpaceViaShareSheetCount, RatingsKey::shareSpaceViaShareSheetCount});
}
void incrementSmartRenameCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::smartRenameCount});
}
void incrementViewTodaySpaceCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::viewTodaySpaceCount});
}
void incrementViewWhatsNewCount(DatabaseProtocol& database) {
    increment(database, {MetricsKey::viewWhatsNewCount});
}

void updateShowedRatingRequestAt(Date date, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        ensureRow(transaction);
        auto arguments = idArgument();
        arguments.emplace("date", sqliteValue(date));
        transaction.write("UPDATE usage_data SET data = json_set(data, " + path(RatingsKey::showedRatingRequestAt) +
                              ", :date) WHERE id=:id",
                          arguments);
    });
}

void decrementMetrics(const Metrics& metrics, DatabaseProtocol& database) {
    std::vector<std::pair<CodingKey, std::int64_t>> amounts;
    for (const auto& field : metricFields) amounts.emplace_back(field.key, metrics.*field.field);
    decrement(database, amounts);
}

void decrementRatingPromptMetrics(const RatingPromptMetrics& ratings, DatabaseProtocol& database) {
    std::vector<std::pair<CodingKey, std::int64_t>> amounts;
    for (const auto& field : ratingFields) amounts.emplace_back(field.key, ratings.*field.field);
    decrement(database, amounts);
}

AnyPublisher<Metrics> metricsPublisher(Database& database) {
    return database.publisher(getSQL, idArgument()) |
           tryMap([](const Rows& rows) { return metricsOf(RecordTable<UsageDataTable>::firstRecord(rows)); }) |
           removeDuplicates();
}

AnyPublisher<RatingPromptMetrics> ratingPromptMetricsPublisher(Database& database) {
    return database.publisher(getSQL, idArgument()) |
           tryMap([](const Rows& rows) { return ratingsOf(RecordTable<UsageDataTable>::firstRecord(rows)); }) |
           removeDuplicates();
}

}  // namespace UsageData

}  // namespace quoril::Database
