#include "Database/Publishers/SpaceListPublishers.hpp"

#include "Database/Tables/AccountTable.hpp"
#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Platform/Reactive/CombineLatest.hpp"

namespace quoril::Database {

const PickerSpaces& PickerSpaces::empty() {
    static const PickerSpaces value;
    return value;
}

namespace SpacesPublisher {

namespace {

// The recent list's length.
constexpr std::int64_t recentLimit = 3;

Arguments spaceArguments(const Identifier& spaceID) {
    return {{"id", SQLite::sqliteValue(spaceID)}};
}

}  // namespace

AnyPublisher<std::vector<Models::Space>> topLevel(const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<SpaceTable>(database, SpaceTable::getAllSQL());
}

AnyPublisher<std::vector<Identifier>> topLevelIDs(const std::shared_ptr<Database>& database) {
    return QueryPublishers::strictIDs(QueryPublishers::rows(database, SpaceTable::getAllIDsSQL()), "id");
}

AnyPublisher<std::vector<Identifier>> pinnedSpaceIDs(const std::shared_ptr<Database>& database) {
    return QueryPublishers::lenientIDs(QueryPublishers::rows(database, SpaceTable::getAllPinnedSpacesSQL()), "id") |
           removeDuplicates();
}

AnyPublisher<std::optional<Models::Space>> account(const std::shared_ptr<Database>& database) {
    return QueryPublishers::first(QueryPublishers::records<SpaceTable>(database, SpaceTable::getAccountSpaceSQL));
}

AnyPublisher<PickerSpaces> picker(const std::shared_ptr<Database>& database) {
    auto recent = QueryPublishers::records<SpaceTable>(database, SpaceTable::getRecentsSQL(recentLimit));
    auto regular = QueryPublishers::records<SpaceTable>(database, SpaceTable::getAllRegularSpacesSQL());
    auto accountSpace = account(database) | removeDuplicates();
    return std::move(recent) | combineLatest(std::move(regular), std::move(accountSpace)) | map([](auto latest) {
               auto& [recentSpaces, regularSpaces, accountSpaceValue] = latest;
               return PickerSpaces{std::move(accountSpaceValue), std::move(recentSpaces), std::move(regularSpaces)};
           });
}

AnyPublisher<std::vector<Models::Account>> accountsIn(const Identifier& spaceID,
                                                      const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<AccountTable>(database, SpaceTable::getAccountsInSpaceForIDSQL,
                                                  spaceArguments(spaceID));
}

AnyPublisher<std::vector<Models::Account>> accountsNotIn(const Identifier& spaceID,
                                                         const std::shared_ptr<Database>& database) {
    return QueryPublishers::records<AccountTable>(database, SpaceTable::getAccountsNotInSpaceForIDSQL,
                                                  spaceArguments(spaceID));
}

}  // namespace SpacesPublisher

}  // namespace quoril::Database
