#include "ApplicationStore/Queries/ItemQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Reactive/Catch.hpp"

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;

AnyPublisher<std::vector<Identifier>, Never> orEmptyList(AnyPublisher<std::vector<Identifier>> publisher) {
    return eraseToAnyPublisher(std::move(publisher) | replaceError(std::vector<Identifier>{}));
}

}  // namespace

std::vector<Identifier> orderedItemIDs(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                       Database::DatabaseProtocol& database) {
    return orEmpty([&] {
        if (day) {
            return Database::ItemMembershipTable::getItemIDsInSpaceAndDaySortedByCreatedAt(spaceID, *day, std::nullopt,
                                                                                           database);
        }
        return Database::ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAt(spaceID, std::nullopt, database);
    });
}

std::vector<Identifier> itemIDs(const Identifier& spaceID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getItemIDsForID(spaceID, database); });
}

std::vector<Identifier> itemIDs(const Models::DaySpace& daySpace, Database::DatabaseProtocol& database) {
    return orEmpty(
        [&] { return Database::SpaceTable::getItemIDsForDay(daySpace.id.day, daySpace.id.spaceID, database); });
}

std::optional<Identifier> accountSpaceID(const std::optional<Models::CurrentAccount>& account,
                                         Database::DatabaseProtocol& database) {
    if (!account || !account->timelineID) return std::nullopt;
    auto timeline = orEmpty([&] { return Database::TimelineTable::getForID(*account->timelineID, database); });
    if (!timeline) return std::nullopt;
    return timeline->spaceID;
}

std::vector<Identifier> accountSpaceItemIDs(const Models::DayDate& day,
                                            const std::optional<Models::CurrentAccount>& account,
                                            Database::DatabaseProtocol& database) {
    auto spaceID = accountSpaceID(account, database);
    if (!spaceID) return {};
    return orEmpty([&] { return Database::SpaceTable::getItemIDsForDay(day, *spaceID, database); });
}

std::optional<Models::Item> item(const Identifier& itemID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::ItemTable::getForID(itemID, database); });
}

Models::Attachments attachments(const Identifier& itemID, Database::DatabaseProtocol& database) {
    auto all = orEmpty([&] { return Database::AttachmentTable::getAllForItemID(itemID, database); });
    auto linked = orEmpty([&] { return Database::AttachmentTable::getAllLinkedToItemID(itemID, database); });
    all.insert(all.end(), std::make_move_iterator(linked.begin()), std::make_move_iterator(linked.end()));
    return Models::Attachments(itemID, all);
}

std::optional<Models::ItemWithAttachments> itemWithAttachments(const Identifier& itemID,
                                                               Database::DatabaseProtocol& database) {
    auto found = item(itemID, database);
    if (!found) return std::nullopt;
    return Models::ItemWithAttachments(std::move(*found), attachments(itemID, database));
}

AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(
    const iOSAppState::SpacePath& spacePath, const std::shared_ptr<Database::Database>& database) {
    if (const auto* daySpace = spacePath.daySpace()) {
        return orderedItemIDsPublisher(daySpace->id.spaceID, daySpace->id.day, database);
    }
    return orderedItemIDsPublisher(spacePath.spaceID(), database);
}

AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(
    const Identifier& spaceID, const std::shared_ptr<Database::Database>& database) {
    return orEmptyList(Database::SpacesPublisher::orderedItemIDs(spaceID, database));
}

AnyPublisher<std::vector<Identifier>, Never> orderedItemIDsPublisher(
    const Identifier& spaceID, const Models::DayDate& day, const std::shared_ptr<Database::Database>& database) {
    return orEmptyList(Database::SpacesPublisher::orderedItemIDs(spaceID, day, database));
}

}  // namespace quoril::ApplicationStore
