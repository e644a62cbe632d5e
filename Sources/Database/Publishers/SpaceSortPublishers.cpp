#include "Database/Publishers/SpaceSortPublishers.hpp"

#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/SwitchToLatest.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace quoril::Database {

using SQLite::sqliteValue;

namespace {

std::vector<Models::DayDate> decodeDays(const std::string& text) {
    const auto json = JSON::decode(text);
    const auto* array = json.arrayValue();
    if (!array) throw JSON::Error(JSON::Error::Case::dataCorrupted, "Expected an array of day texts");
    std::vector<Models::DayDate> days;
    days.reserve(array->size());
    for (const auto& element : *array) {
        const auto* day = element.stringValue();
        if (!day) throw JSON::Error(JSON::Error::Case::dataCorrupted, "Expected a day text");
        days.push_back(Models::DayDate::fromString(*day));
    }
    return days;
}

std::string daysText(const std::vector<Models::DayDate>& days) {
    std::string text = "[";
    for (std::size_t index = 0; index < days.size(); ++index) {
        if (index > 0) text += ',';
        text += '"' + days[index].stringValue() + '"';
    }
    return text + "]";
}

std::string summarySQL(const std::vector<Identifier>& itemIDs) {
    return "SELECT\n    a.item_id AS item_id,\n    MAX(f.kind) AS kind,\n"
           "    MAX(json_extract(a.encrypted_metadata, '$.name')) AS name,\n"
           "    MAX(json_extract(a.encrypted_metadata, '$.og.title')) AS title,\n"
           "    MAX(json_extract(a.encrypted_metadata, '$.host')) AS host\n"
           "FROM attachments a\nLEFT JOIN files f ON a.id=f.id\nWHERE a.parent_id IS NULL\nAND a.item_id IN (" +
           quotedIdentifiers(itemIDs) + "\n)\nGROUP BY a.item_id;";
}

using MembershipIndex = std::unordered_map<std::string, Models::ItemMembership>;
using Summaries = std::map<std::string, SQLite::Row>;

// Each summary row joined with its item's membership; an item without a membership gives nothing.
std::vector<SpaceWithItemSortProps::ItemSortProps> sortProps(const Summaries& summaries, const MembershipIndex& index) {
    std::vector<SpaceWithItemSortProps::ItemSortProps> result;
    result.reserve(summaries.size());
    for (const auto& [key, summary] : summaries) {
        Identifier::fromBase64URLEncoded(key);
        const auto membership = index.find(key);
        if (membership == index.end()) continue;
        auto row = summary;
        row["id"] = SQLite::SQLiteValue::text(key);
        row["dates"] = SQLite::SQLiteValue::text(daysText(membership->second.metadata.days()));
        row["local_added_to_space_at"] = sqliteValue(membership->second.localCreatedAt);
        row["added_to_space_at"] = sqliteValue(membership->second.createdAt);
        result.push_back(SpaceWithItemSortProps::ItemSortProps::fromRow(row));
    }
    std::sort(result.begin(), result.end(), [](const auto& left, const auto& right) {
        return left.localAddedToSpaceAt < right.localAddedToSpaceAt;
    });
    return result;
}

}  // namespace

SpaceWithItemSortProps::ItemSortProps SpaceWithItemSortProps::ItemSortProps::fromRow(const SQLite::Row& row) {
    auto name = SQLite::optionalValue<std::string>(row, "name");
    if (!name) name = SQLite::optionalValue<std::string>(row, "title");
    if (!name) name = SQLite::optionalValue<std::string>(row, "host");
    std::optional<std::vector<Models::DayDate>> dayDates;
    if (auto dates = SQLite::optionalValue<std::string>(row, "dates")) dayDates = decodeDays(*dates);
    auto id = SQLite::value<Identifier>(row, "id");
    auto addedToSpaceAt = SQLite::optionalValue<Date>(row, "added_to_space_at");
    auto localAddedToSpaceAt = SQLite::value<Date>(row, "local_added_to_space_at");
    auto kind = SQLite::optionalValue<std::string>(row, "kind");
    return ItemSortProps{std::move(id),       std::move(dayDates),         addedToSpaceAt,
                         localAddedToSpaceAt, std::move(name).value_or(""), std::move(kind)};
}

namespace SpacesPublisher {

AnyPublisher<SpaceWithItemSortProps> spaceWithItemSortProps(const Identifier& spaceID,
                                                            const std::optional<Models::DayDate>& day,
                                                            const std::shared_ptr<Database>& database) {
    using List = std::vector<SpaceWithItemSortProps::ItemSortProps>;
    Arguments arguments{{"space_id", sqliteValue(spaceID)}};
    if (day) arguments.emplace("day", sqliteValue(day->stringValue()));
    auto memberships = QueryPublishers::records<ItemMembershipTable>(
                           database,
                           day ? ItemMembershipTable::getAllForSpaceIDAndDaySQL : ItemMembershipTable::getAllForSpaceIDSQL,
                           arguments) |
                       removeDuplicates();
    std::weak_ptr<Database> weakDatabase = database;
    auto list = std::move(memberships) | map([weakDatabase](std::vector<Models::ItemMembership> list) -> AnyPublisher<List> {
                    auto database = weakDatabase.lock();
                    if (!database) return Empty<List>();
                    auto index = std::make_shared<MembershipIndex>();
                    std::vector<Identifier> itemIDs;
                    itemIDs.reserve(list.size());
                    for (auto& membership : list) {
                        itemIDs.push_back(membership.itemID);
                        auto key = membership.itemID.base64URLEncodedString();
                        index->insert_or_assign(std::move(key), std::move(membership));
                    }
                    auto summaries = QueryPublishers::rows(database, summarySQL(itemIDs)) | map([](const Rows& result) {
                                         Summaries byItem;
                                         for (const auto& row : result) {
                                             auto key = SQLite::optionalValue<std::string>(row, "item_id");
                                             if (key) byItem.insert_or_assign(std::move(*key), row);
                                         }
                                         return byItem;
                                     }) |
                                     removeDuplicates();
                    return std::move(summaries) |
                           tryMap([index](const Summaries& byItem) { return sortProps(byItem, *index); });
                }) |
                switchToLatest();
    return SpacesPublisher::space(spaceID, database) | combineLatest(std::move(list)) | map([day](auto latest) {
               auto& [spaceValue, props] = latest;
               return SpaceWithItemSortProps{std::move(spaceValue), day, std::move(props)};
           }) |
           removeDuplicates();
}

}  // namespace SpacesPublisher

}  // namespace quoril::Database
