#pragma once

#include "Database/Database.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {

// A space with its owner, its members and its items' identifiers (of one day when given), newest first.
struct SpaceWithItemIDs {
    Models::Space space;
    std::optional<Models::Account> owner;
    std::optional<Models::DayDate> day;
    std::vector<Identifier> accountIDs;
    std::vector<Identifier> deviceIDs;
    std::vector<Identifier> itemIDs;

    // Whether anybody but the user (another account, or another device) is a member.
    bool isShared(const Models::CurrentUser& currentUser) const;
    friend bool operator==(const SpaceWithItemIDs&, const SpaceWithItemIDs&) = default;
};

// A space with its members and its items, newest membership first; itemIDs may list more items than items.
struct SpaceWithItems {
    Models::Space space;
    std::optional<Models::DayDate> day;
    std::vector<Identifier> accountIDs;
    std::vector<Identifier> deviceIDs;
    std::vector<Models::Item> items;
    std::vector<Identifier> itemIDs;

    // The placeholder before the first value: no day, nothing listed.
    explicit SpaceWithItems(Models::Space space) : space(std::move(space)) {}
    SpaceWithItems(Models::Space space, std::optional<Models::DayDate> day, std::vector<Identifier> accountIDs,
                   std::vector<Identifier> deviceIDs, std::vector<Models::Item> items, std::vector<Identifier> itemIDs)
        : space(std::move(space)),
          day(std::move(day)),
          accountIDs(std::move(accountIDs)),
          deviceIDs(std::move(deviceIDs)),
          items(std::move(items)),
          itemIDs(std::move(itemIDs)) {}

    bool isShared(const Models::CurrentUser& currentUser) const;
    friend bool operator==(const SpaceWithItems&, const SpaceWithItems&) = default;
};

struct SpaceAndDay {
    Models::Space space;
    std::optional<Models::DayDate> day;
    friend bool operator==(const SpaceAndDay&, const SpaceAndDay&) = default;
};

struct SpaceThemeAndBackground {
    Models::Space::Theme theme;
    std::optional<Models::Space::Background> background;
    std::int64_t uiVersion = 0;

    // A theme text that names no theme reads as the default theme; a background that names none as none.
    static SpaceThemeAndBackground fromRow(const SQLite::Row& row);
    friend bool operator==(const SpaceThemeAndBackground&, const SpaceThemeAndBackground&) = default;
};

enum class SpacesPublisherErrorCase { negativeCount };

class SpacesPublisherError : public CaseError<SpacesPublisherErrorCase> {
public:
    explicit SpacesPublisherError(SpacesPublisherErrorCase errorCase);
};

namespace SpacesPublisher {

// Silent while the space does not exist.
AnyPublisher<Models::Space> space(const Identifier& spaceID, const std::shared_ptr<Database>& database);
// The owner of one of the space's timelines, or none.
AnyPublisher<std::optional<Models::Account>> owner(const Identifier& spaceID, const std::shared_ptr<Database>& database);
// Members of the space's timelines; a row that is no identifier fails the publisher.
AnyPublisher<std::vector<Identifier>> accountIDs(const Identifier& spaceID, const std::shared_ptr<Database>& database);
AnyPublisher<std::vector<Identifier>> deviceIDs(const Identifier& spaceID, const std::shared_ptr<Database>& database);
// The space's items (of the day), newest membership first, equal times by descending identifier.
AnyPublisher<std::vector<Identifier>> orderedItemIDs(const Identifier& spaceID,
                                                     const std::shared_ptr<Database>& database);
AnyPublisher<std::vector<Identifier>> orderedItemIDs(const Identifier& spaceID, const Models::DayDate& day,
                                                     const std::shared_ptr<Database>& database);
// Sent once the space exists and every part has been read, then whenever the whole changes.
AnyPublisher<SpaceWithItemIDs> spaceWithItemIDs(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                                const std::shared_ptr<Database>& database);
// With a count, only the first count items are read (itemIDs still lists all); a negative count fails the
// publisher with SpacesPublisherError(negativeCount).
AnyPublisher<SpaceWithItems> spaceWithItems(const Identifier& spaceID, const std::optional<Models::DayDate>& day,
                                            std::optional<std::int64_t> count,
                                            const std::shared_ptr<Database>& database);
// The days that hold items, oldest first; an unreadable day text fails the publisher.
AnyPublisher<std::vector<Models::DayDate>> nonEmptyDays(const Identifier& spaceID,
                                                        const std::shared_ptr<Database>& database);
// The default theme for a missing space or an unknown theme.
AnyPublisher<Models::Space::Theme> theme(const Identifier& spaceID, const std::shared_ptr<Database>& database);
// Silent while the space does not exist.
AnyPublisher<SpaceThemeAndBackground> themeAndBackground(const Identifier& spaceID,
                                                         const std::shared_ptr<Database>& database);
// The first space by name that holds the item, then with the latest of its days there.
AnyPublisher<std::optional<Models::Space>> firstContainingItem(const Identifier& itemID,
                                                               const std::shared_ptr<Database>& database);
AnyPublisher<std::optional<SpaceAndDay>> firstAndDayContainingItem(const Identifier& itemID,
                                                                   const std::shared_ptr<Database>& database);
// Every space that holds the item, by name; rows that are no identifier skipped.
AnyPublisher<std::vector<Identifier>> containingItem(const Identifier& itemID,
                                                     const std::shared_ptr<Database>& database);

}  // namespace SpacesPublisher

}  // namespace quoril::Database
