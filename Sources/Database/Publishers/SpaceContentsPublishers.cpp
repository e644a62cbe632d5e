#include "Database/Publishers/SpaceContentsPublishers.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Reactive/CombineLatest.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Fail.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/SwitchToLatest.hpp"

#include <algorithm>
#include <set>

namespace quoril::Database {

using SQLite::sqliteValue;

namespace {

// Whether the identifiers hold any other than the one left out (or any at all, without one).
bool holdsOthers(const std::vector<Identifier>& identifiers, const Identifier* leftOut) {
    return std::any_of(identifiers.begin(), identifiers.end(),
                       [&](const Identifier& identifier) { return !leftOut || identifier != *leftOut; });
}

bool sharedBeyond(const std::vector<Identifier>& accountIDs, const std::vector<Identifier>& deviceIDs,
                  const Models::CurrentUser& currentUser) {
    const auto& account = currentUser.account();
    return holdsOthers(accountIDs, account ? &account->id : nullptr) ||
           holdsOthers(deviceIDs, &currentUser.device().id);
}

}  // namespace

bool SpaceWithItemIDs::isShared(const Models::CurrentUser& currentUser) const {
    return sharedBeyond(accountIDs, deviceIDs, currentUser);
}

bool SpaceWithItems::isShared(const Models::CurrentUser& currentUser) const {
    return sharedBeyond(accountIDs, deviceIDs, currentUser);
}

SpaceThemeAndBackground SpaceThemeAndBackground::fromRow(const SQLite::Row& row) {
    auto themeText = SQLite::value<std::string>(row, "theme");
    auto theme = Models::Space::Theme::fromRaw(themeText).value_or(Models::Space::Theme::default_());
    std::optional<Models::Space::Background> background;
    if (auto text = SQLite::optionalValue<std::string>(row, "background")) {
        background = Models::Space::backgroundFromRawValue(*text);
    }
    auto uiVersion = SQLite::value<std::int64_t>(row, "ui_version");
    return SpaceThemeAndBackground{theme, background, uiVersion};
}

SpacesPublisherError::SpacesPublisherError(SpacesPublisherErrorCase errorCase)
    : CaseError("Database.SpacesPublisherError", errorCase, "negativeCount") {}

namespace SpacesPublisher {

namespace {

using QueryPublishers::decodableRecords;
using QueryPublishers::records;
using QueryPublishers::rows;

Arguments idArgument(const Identifier& spaceID) {
    return {{"id", sqliteValue(spaceID)}};
}

// The space's item identifiers, all or of one day.
AnyPublisher<std::vector<Identifier>> itemIDs(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                              const std::shared_ptr<Database>& database) {
    return day ? orderedItemIDs(spaceID, *day, database) : orderedItemIDs(spaceID, database);
}

// The items of the first count identifiers, newest membership first.
std::string firstItemsSQL(const std::vector<Identifier>& identifiers, std::int64_t count) {
    const auto taken = std::min<std::size_t>(identifiers.size(), static_cast<std::size_t>(count));
    const std::vector<Identifier> first(identifiers.begin(), identifiers.begin() + static_cast<std::ptrdiff_t>(taken));
    return "SELECT i.* \nFROM items i\nJOIN item_memberships im \nON i.id = im.item_id \nAND im.space_id = :space_id\n"
           "WHERE im.item_id IN (" +
           quotedIdentifiers(first) + ")\nORDER BY im.local_created_at DESC, im.item_id DESC\nLIMIT " +
           std::to_string(count) + ";";
}

constexpr const char* daysOfItemSQL = "SELECT day\nFROM items_in_days\nWHERE space_id=:space_id AND item_id=:item_id;";

}  // namespace

AnyPublisher<Models::Space> space(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(
        QueryPublishers::first(records<SpaceTable>(database, SpaceTable::getForIDSQL(), idArgument(spaceID))));
}

AnyPublisher<std::optional<Models::Account>> owner(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return QueryPublishers::first(records<AccountTable>(database, AccountTable::getOwnerForSpaceIDSQL,
                                                        {{"space_id", sqliteValue(spaceID)}}));
}

AnyPublisher<std::vector<Identifier>> accountIDs(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return QueryPublishers::strictIDs(rows(database, SpaceTable::getAccountIDsForIDSQL, idArgument(spaceID)),
                                      "account_id");
}

AnyPublisher<std::vector<Identifier>> deviceIDs(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return QueryPublishers::strictIDs(rows(database, SpaceTable::getDeviceIDsForIDSQL, idArgument(spaceID)),
                                      "device_id");
}

AnyPublisher<std::vector<Identifier>> orderedItemIDs(const Identifier& spaceID,
                                                     const std::shared_ptr<Database>& database) {
    static const auto sql = ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAtSQL(std::nullopt);
    return QueryPublishers::strictIDs(rows(database, sql, {{"space_id", sqliteValue(spaceID)}}), "item_id");
}

AnyPublisher<std::vector<Identifier>> orderedItemIDs(const Identifier& spaceID, const Models::DayDate& day,
                                                     const std::shared_ptr<Database>& database) {
    static const auto sql = ItemMembershipTable::getItemIDsInSpaceAndDaySortedByCreatedAtSQL(std::nullopt);
    return QueryPublishers::strictIDs(
        rows(database, sql, {{"space_id", sqliteValue(spaceID)}, {"day", sqliteValue(day.stringValue())}}), "item_id");
}

AnyPublisher<SpaceWithItemIDs> spaceWithItemIDs(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                                const std::shared_ptr<Database>& database) {
    auto spaceAndOwner = space(spaceID, database) | combineLatest(owner(spaceID, database));
    auto identifiers = accountIDs(spaceID, database) |
                       combineLatest(deviceIDs(spaceID, database), itemIDs(spaceID, day, database));
    return std::move(spaceAndOwner) | combineLatest(std::move(identifiers)) | map([day](auto latest) {
               auto& [pair, triple] = latest;
               auto& [spaceValue, ownerValue] = pair;
               auto& [accounts, devices, items] = triple;
               return SpaceWithItemIDs{std::move(spaceValue), std::move(ownerValue), day,
                                       std::move(accounts),   std::move(devices),    std::move(items)};
           }) |
           removeDuplicates();
}

AnyPublisher<SpaceWithItems> spaceWithItems(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                            std::optional<std::int64_t> count,
                                            const std::shared_ptr<Database>& database) {
    if (count && *count < 0) {
        return Fail<SpaceWithItems>(std::make_exception_ptr(SpacesPublisherError(SpacesPublisherErrorCase::negativeCount)));
    }
    auto members = space(spaceID, database) |
                   combineLatest(accountIDs(spaceID, database), deviceIDs(spaceID, database));
    if (!count) {
        Arguments arguments = idArgument(spaceID);
        if (day) arguments.emplace("day", sqliteValue(day->stringValue()));
        // The items travel shared until the value sent is made, so that keeping the latest of them and the
        // last one sent copies no list. The value sent is made of the combined parts alone, so comparing the
        // parts drops exactly the values equal to the last one sent.
        using SharedItems = std::shared_ptr<const std::vector<Models::Item>>;
        auto items = decodableRecords<ItemTable>(database,
                                                 day ? SpaceTable::getItemsInDaySortedByCreatedAtForIDSQL(std::nullopt)
                                                     : SpaceTable::getItemsSortedByCreatedAtForIDSQL(std::nullopt),
                                                 ItemTable::skippedRowEvent, arguments) |
                     map([](std::vector<Models::Item> list) {
                         return std::make_shared<const std::vector<Models::Item>>(std::move(list));
                     });
        return std::move(members) | combineLatest(std::move(items)) |
               removeDuplicates([](const auto& previous, const auto& current) {
                   const SharedItems& previousItems = std::get<1>(previous);
                   const SharedItems& currentItems = std::get<1>(current);
                   return std::get<0>(previous) == std::get<0>(current) &&
                          (previousItems == currentItems || *previousItems == *currentItems);
               }) |
               map([day](auto latest) {
                   auto& [membersValue, itemsValue] = latest;
                   auto& [spaceValue, accounts, devices] = membersValue;
                   std::vector<Identifier> identifiers;
                   identifiers.reserve(itemsValue->size());
                   for (const auto& item : *itemsValue) identifiers.push_back(item.id);
                   return SpaceWithItems(std::move(spaceValue), day, std::move(accounts), std::move(devices),
                                         *itemsValue, std::move(identifiers));
               });
    }
    const auto limit = *count;
    std::weak_ptr<Database> weakDatabase = database;
    return std::move(members) | combineLatest(itemIDs(spaceID, day, database)) |
           map([day, limit, weakDatabase](auto latest) -> AnyPublisher<SpaceWithItems> {
               auto& [membersValue, identifiers] = latest;
               auto& [spaceValue, accounts, devices] = membersValue;
               auto database = weakDatabase.lock();
               if (!database) return Empty<SpaceWithItems>();
               auto items = decodableRecords<ItemTable>(database, firstItemsSQL(identifiers, limit),
                                                        ItemTable::skippedRowEvent,
                                                        {{"space_id", sqliteValue(spaceValue.id)}});
               return std::move(items) |
                      map([spaceValue, day, accounts, devices, identifiers](std::vector<Models::Item> itemsValue) {
                          return SpaceWithItems(spaceValue, day, accounts, devices, std::move(itemsValue), identifiers);
                      });
           }) |
           switchToLatest() | removeDuplicates();
}

AnyPublisher<std::vector<Models::DayDate>> nonEmptyDays(const Identifier& spaceID,
                                                        const std::shared_ptr<Database>& database) {
    return rows(database, SpaceTable::getAllNonEmptyDaysSQL, {{"space_id", sqliteValue(spaceID)}}) |
           tryMap([](const Rows& result) {
               std::vector<Models::DayDate> days;
               for (const auto& row : result) {
                   if (auto text = SQLite::optionalValue<std::string>(row, "day")) {
                       days.push_back(Models::DayDate::fromString(*text));
                   }
               }
               return days;
           });
}

AnyPublisher<Models::Space::Theme> theme(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return rows(database, SpaceTable::getThemeSQL, idArgument(spaceID)) | map([](const Rows& result) {
               std::optional<Models::Space::Theme> named;
               if (!result.empty()) {
                   if (auto text = SQLite::optionalValue<std::string>(result.front(), "theme")) {
                       named = Models::Space::Theme::fromRaw(*text);
                   }
               }
               return named.value_or(Models::Space::Theme::default_());
           });
}

AnyPublisher<SpaceThemeAndBackground> themeAndBackground(const Identifier& spaceID,
                                                         const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(QueryPublishers::first(records<SpaceThemeAndBackground>(
        database, SpaceTable::getThemeAndBackgroundForIDSQL, idArgument(spaceID))));
}

AnyPublisher<std::optional<Models::Space>> firstContainingItem(const Identifier& itemID,
                                                               const std::shared_ptr<Database>& database) {
    return QueryPublishers::first(
        records<SpaceTable>(database, SpaceTable::getFirstContainingItemIDSQL(), {{"item_id", sqliteValue(itemID)}}));
}

AnyPublisher<std::optional<SpaceAndDay>> firstAndDayContainingItem(const Identifier& itemID,
                                                                   const std::shared_ptr<Database>& database) {
    using Output = std::optional<SpaceAndDay>;
    std::weak_ptr<Database> weakDatabase = database;
    return firstContainingItem(itemID, database) |
           map([itemID, weakDatabase](std::optional<Models::Space> found) -> AnyPublisher<Output> {
               if (!found) return Just<Output>(std::nullopt);
               auto database = weakDatabase.lock();
               if (!database) return Empty<Output>();
               Arguments arguments{{"space_id", sqliteValue(found->id)}, {"item_id", sqliteValue(itemID)}};
               return rows(database, daysOfItemSQL, arguments) | map([spaceValue = *found](const Rows& result) {
                          std::vector<Models::DayDate> days;
                          for (const auto& row : result) {
                              auto text = SQLite::optionalValue<std::string>(row, "day");
                              if (!text) continue;
                              try {
                                  days.push_back(Models::DayDate::fromString(*text));
                              } catch (const Models::DayDate::InitializationError&) {
                                  // An unreadable day is no day of the item.
                              }
                          }
                          std::optional<Models::DayDate> latest;
                          if (!days.empty()) latest = *std::max_element(days.begin(), days.end());
                          return Output(SpaceAndDay{spaceValue, latest});
                      });
           }) |
           switchToLatest();
}

AnyPublisher<std::vector<Identifier>> containingItem(const Identifier& itemID,
                                                     const std::shared_ptr<Database>& database) {
    return QueryPublishers::lenientIDs(
        rows(database, SpaceTable::getAllContainingItemIDSQL(), {{"item_id", sqliteValue(itemID)}}), "id");
}

}  // namespace SpacesPublisher

}  // namespace quoril::Database
