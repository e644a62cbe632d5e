#pragma once

#include "Database/Database.hpp"
#include "Models/Accounts/Account.hpp"
#include "Models/Spaces/Space.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {

// The three lists of the space picker.
struct PickerSpaces {
    std::optional<Models::Space> accountSpace;
    // At most three spaces that most recently received an item, most recent first.
    std::vector<Models::Space> recent;
    // Every space that is neither the account space nor a day space, pinned first.
    std::vector<Models::Space> regular;

    static const PickerSpaces& empty();
    friend bool operator==(const PickerSpaces&, const PickerSpaces&) = default;
};

// Change-driven queries over the spaces and their neighbours: each publisher runs its statement when
// subscribed and again after every change the database reports, and fails with the database's error.
namespace SpacesPublisher {

// Every space by name (localized order).
AnyPublisher<std::vector<Models::Space>> topLevel(const std::shared_ptr<Database>& database);
// Their identifiers; a row that is no identifier fails the publisher.
AnyPublisher<std::vector<Identifier>> topLevelIDs(const std::shared_ptr<Database>& database);
// The pinned spaces' identifiers by name, rows that are no identifier skipped; sent when they change.
AnyPublisher<std::vector<Identifier>> pinnedSpaceIDs(const std::shared_ptr<Database>& database);
AnyPublisher<std::optional<Models::Space>> account(const std::shared_ptr<Database>& database);
// Sent once all three lists have been read, then on every new value of any.
AnyPublisher<PickerSpaces> picker(const std::shared_ptr<Database>& database);
// Members of the space's timelines (once per timeline), and the accounts that are members of none.
AnyPublisher<std::vector<Models::Account>> accountsIn(const Identifier& spaceID,
                                                      const std::shared_ptr<Database>& database);
AnyPublisher<std::vector<Models::Account>> accountsNotIn(const Identifier& spaceID,
                                                         const std::shared_ptr<Database>& database);

}  // namespace SpacesPublisher

}  // namespace quoril::Database
