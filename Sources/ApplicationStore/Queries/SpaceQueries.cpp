#include "ApplicationStore/Queries/SpaceQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "Database/Publishers/AttachmentPublishers.hpp"
#include "Database/Publishers/SpaceSharingPublishers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Empty.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;
using QueryPolicies::silently;

// On failure: the fallback once, then the end.
template <typename Output>
AnyPublisher<Output, Never> orFallback(AnyPublisher<Output> publisher, Output fallback) {
    return eraseToAnyPublisher(std::move(publisher) | replaceError(std::move(fallback)));
}

// A lookup that answers the fallback when the read throws.

}  // namespace

AnyPublisher<std::vector<Models::Notification>, Never> notificationsPublisher(const SharedDatabase& database) {
    return orFallback(Database::NotificationsPublisher::all(100, database), std::vector<Models::Notification>{});
}

AnyPublisher<std::vector<Models::Space>, Never> topLevelSpacesPublisher(const SharedDatabase& database) {
    return orFallback(Database::SpacesPublisher::topLevel(database), std::vector<Models::Space>{});
}

AnyPublisher<std::vector<Identifier>, Never> topLevelSpaceIDsPublisher(const SharedDatabase& database) {
    return orFallback(Database::SpacesPublisher::topLevelIDs(database), std::vector<Identifier>{});
}

AnyPublisher<Database::PickerSpaces, Never> pickerSpacesPublisher(const SharedDatabase& database) {
    return orFallback(Database::SpacesPublisher::picker(database), Database::PickerSpaces::empty());
}

AnyPublisher<Models::Space, Never> spacePublisher(const Identifier& spaceID, const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::space(spaceID, database));
}

AnyPublisher<std::vector<Identifier>, Never> accountIDs(const Identifier& spaceID, const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::accountIDs(spaceID, database));
}

AnyPublisher<std::vector<Models::Account>, Never> accountsIn(const Identifier& spaceID,
                                                             const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::accountsIn(spaceID, database));
}

AnyPublisher<std::vector<Models::Account>, Never> accountsNotIn(const Identifier& spaceID,
                                                                const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::accountsNotIn(spaceID, database));
}

AnyPublisher<std::vector<Identifier>, Never> deviceIDs(const Identifier& spaceID, const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::deviceIDs(spaceID, database));
}

AnyPublisher<std::optional<Models::Space>, Never> spaceContainingItemPublisher(const Identifier& itemID,
                                                                               const SharedDatabase& database) {
    return orFallback(Database::SpacesPublisher::firstContainingItem(itemID, database), std::optional<Models::Space>{});
}

AnyPublisher<std::optional<Database::SpaceAndDay>, Never> spaceAndDayContainingItemPublisher(
    const Identifier& itemID, const SharedDatabase& database) {
    return orFallback(Database::SpacesPublisher::firstAndDayContainingItem(itemID, database),
                      std::optional<Database::SpaceAndDay>{});
}

AnyPublisher<Database::SpaceWithItems, Never> spaceWithItemsPublisher(const Identifier& spaceID,
                                                                      std::optional<std::int64_t> count,
                                                                      const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::spaceWithItems(spaceID, std::nullopt, count, database));
}

AnyPublisher<Database::SpaceWithItemSortProps, Never> spaceWithItemSortProps(const Identifier& spaceID,
                                                                             const std::optional<Models::DayDate>& day,
                                                                             const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::spaceWithItemSortProps(spaceID, day, database));
}

AnyPublisher<Database::SpaceWithItemIDs, Never> spaceWithItemIDsPublisher(const Identifier& spaceID,
                                                                          const std::optional<Models::DayDate>& day,
                                                                          const SharedDatabase& database) {
    return silently(Database::SpacesPublisher::spaceWithItemIDs(spaceID, day, database));
}

std::optional<Models::Space> space(const Identifier& spaceID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getForID(spaceID, database); });
}

std::vector<Models::Space> spacesContaining(const Identifier& itemID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getAllContainingItemID(itemID, database); });
}

std::optional<Models::Space> spaceContainingItem(const Identifier& itemID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getFirstContainingItemID(itemID, database); });
}

std::optional<Database::SpaceAndDay> spaceAndDayContainingItem(const Identifier& itemID,
                                                               Database::DatabaseProtocol& database) {
    return orEmpty([&] {
        return database.inTransaction([&](Database::DatabaseProtocol& handle) -> std::optional<Database::SpaceAndDay> {
            auto found = Database::SpaceTable::getFirstContainingItemID(itemID, handle);
            if (!found) return std::nullopt;
            auto days = Database::SpaceTable::getDaysForID(found->id, itemID, handle);
            std::optional<Models::DayDate> latest;
            if (!days.empty()) latest = *std::max_element(days.begin(), days.end());
            return Database::SpaceAndDay{std::move(*found), latest};
        });
    });
}

}  // namespace quoril::ApplicationStore
