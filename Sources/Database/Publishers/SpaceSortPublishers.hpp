#pragma once

#include "Database/Database.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/Space.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Database {

// What sorting a space's items needs of each item, without decoding the items.
struct SpaceWithItemSortProps {
    struct ItemSortProps {
        Identifier id;
        // The days the item is filed under in the space, in the membership's order.
        std::optional<std::vector<Models::DayDate>> dayDates;
        std::optional<Date> addedToSpaceAt;
        Date localAddedToSpaceAt;
        // The first of the top-level attachments' name, page title and host; empty without any.
        std::string name;
        std::optional<std::string> kind;

        // Fails on unreadable "dates" (the JSON or the day error), a missing or invalid "id", or an unreadable
        // "local_added_to_space_at"; the other columns are read leniently.
        static ItemSortProps fromRow(const SQLite::Row& row);
        friend bool operator==(const ItemSortProps&, const ItemSortProps&) = default;
    };

    Models::Space space;
    std::optional<Models::DayDate> day;
    // Earliest local addition first.
    std::vector<ItemSortProps> itemSortProps;

    friend bool operator==(const SpaceWithItemSortProps&, const SpaceWithItemSortProps&) = default;
};

namespace SpacesPublisher {

// The items that have a membership in the space (on the day, when given) and an attachment without a parent.
// Silent while the space does not exist; sent when the value changes.
AnyPublisher<SpaceWithItemSortProps> spaceWithItemSortProps(const Identifier& spaceID,
                                                            const std::optional<Models::DayDate>& day,
                                                            const std::shared_ptr<Database>& database);

}  // namespace SpacesPublisher

}  // namespace quoril::Database
