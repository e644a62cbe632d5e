#pragma once

#include "Database/Database.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Publishers/SpaceListPublishers.hpp"
#include "Database/Publishers/SpaceSortPublishers.hpp"
#include "Models/Accounts/Notification.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The space lists and lookups screens use, each with what a database error turns into: a fallback value and
// the end (lists, the picker, the containing space), silence with no end (one space and its members), or an
// empty answer (the synchronous lookups). None of them fails.
namespace quoril::ApplicationStore {

using SharedDatabase = std::shared_ptr<Database::Database>;

AnyPublisher<std::vector<Models::Notification>, Never> notificationsPublisher(const SharedDatabase& database);
AnyPublisher<std::vector<Models::Space>, Never> topLevelSpacesPublisher(const SharedDatabase& database);
AnyPublisher<std::vector<Identifier>, Never> topLevelSpaceIDsPublisher(const SharedDatabase& database);
AnyPublisher<Database::PickerSpaces, Never> pickerSpacesPublisher(const SharedDatabase& database);
AnyPublisher<Models::Space, Never> spacePublisher(const Identifier& spaceID, const SharedDatabase& database);
AnyPublisher<std::vector<Identifier>, Never> accountIDs(const Identifier& spaceID, const SharedDatabase& database);
AnyPublisher<std::vector<Models::Account>, Never> accountsIn(const Identifier& spaceID, const SharedDatabase& database);
AnyPublisher<std::vector<Models::Account>, Never> accountsNotIn(const Identifier& spaceID,
                                                                const SharedDatabase& database);
AnyPublisher<std::vector<Identifier>, Never> deviceIDs(const Identifier& spaceID, const SharedDatabase& database);
AnyPublisher<std::optional<Models::Space>, Never> spaceContainingItemPublisher(const Identifier& itemID,
                                                                              const SharedDatabase& database);
AnyPublisher<std::optional<Database::SpaceAndDay>, Never> spaceAndDayContainingItemPublisher(
    const Identifier& itemID, const SharedDatabase& database);
// The whole space (no day), with the item list cut to the count when one is given.
AnyPublisher<Database::SpaceWithItems, Never> spaceWithItemsPublisher(const Identifier& spaceID,
                                                                      std::optional<std::int64_t> count,
                                                                      const SharedDatabase& database);
AnyPublisher<Database::SpaceWithItemSortProps, Never> spaceWithItemSortProps(
    const Identifier& spaceID, const std::optional<Models::DayDate>& day, const SharedDatabase& database);
AnyPublisher<Database::SpaceWithItemIDs, Never> spaceWithItemIDsPublisher(const Identifier& spaceID,
                                                                          const std::optional<Models::DayDate>& day,
                                                                          const SharedDatabase& database);

std::optional<Models::Space> space(const Identifier& spaceID, Database::DatabaseProtocol& database);
std::vector<Models::Space> spacesContaining(const Identifier& itemID, Database::DatabaseProtocol& database);
std::optional<Models::Space> spaceContainingItem(const Identifier& itemID, Database::DatabaseProtocol& database);
// The first space that holds the item, with the latest day it lies on there; one reading of the database.
std::optional<Database::SpaceAndDay> spaceAndDayContainingItem(const Identifier& itemID,
                                                               Database::DatabaseProtocol& database);

}  // namespace quoril::ApplicationStore
