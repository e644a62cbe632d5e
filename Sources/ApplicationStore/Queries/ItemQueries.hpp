#pragma once

#include "ApplicationStore/State/iOSAppState.hpp"
#include "Database/Database.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Spaces/DaySpace.hpp"
#include "Models/Spaces/ItemWithAttachments.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <memory>
#include <optional>
#include <vector>

// The items of spaces and days, one item as it changes, and an item with its attachments. Lookups answer an
// empty list or nothing on a database error; item lists that fail send one empty list and finish.
namespace quoril::ApplicationStore {

// Newest first: the whole space without a day, else that day's items.
std::vector<Identifier> orderedItemIDs(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                       Database::DatabaseProtocol& database);
// In the database's order.
std::vector<Identifier> itemIDs(const Identifier& spaceID, Database::DatabaseProtocol& database);
std::vector<Identifier> itemIDs(const Models::DaySpace& daySpace, Database::DatabaseProtocol& database);
// The space of the signed-in account's own timeline.
std::optional<Identifier> accountSpaceID(const std::optional<Models::CurrentAccount>& account,
                                         Database::DatabaseProtocol& database);
std::vector<Identifier> accountSpaceItemIDs(const Models::DayDate& day,
                                            const std::optional<Models::CurrentAccount>& account,
                                            Database::DatabaseProtocol& database);
std::optional<Models::Item> item(const Identifier& itemID, Database::DatabaseProtocol& database);
// The item's own attachments, then those linked to it; each read that fails counts as none.
Models::Attachments attachments(const Identifier& itemID, Database::DatabaseProtocol& database);
std::optional<Models::ItemWithAttachments> itemWithAttachments(const Identifier& itemID,
                                                               Database::DatabaseProtocol& database);

AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(const iOSAppState::SpacePath& spacePath,
                                                                     const std::shared_ptr<Database::Database>& database);
AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(const Identifier& spaceID,
                                                                     const std::shared_ptr<Database::Database>& database);
AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(const Identifier& spaceID,
                                                                     const Models::DayDate& day,
                                                                     const std::shared_ptr<Database::Database>& database);

}  // namespace quoril::ApplicationStore
