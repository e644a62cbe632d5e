#include "ApplicationStore/Queries/SpacePathContents.hpp"

#include "Database/Database.hpp"
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/SpaceTable.hpp"

namespace quoril::ApplicationStore {

namespace {

// The read's result, or the fallback when it throws.
template <typename Read, typename Value = std::invoke_result_t<Read>>
Value orElse(Read read, Value fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

std::optional<Database::SpaceWithItemIDs> spaceWithItemIDs(const iOSAppState::SpacePath& path, const AppStore& app) {
    auto database = app.database();
    const Identifier& spaceID = path.spaceID();
    auto space =
        orElse([&] { return Database::SpaceTable::getForID(spaceID, *database); }, std::optional<Models::Space>());
    if (!space) return std::nullopt;
    Database::SpaceWithItemIDs result{
        .space = std::move(*space), .owner = {}, .day = {}, .accountIDs = {}, .deviceIDs = {}, .itemIDs = {}};
    result.owner =
        orElse([&] { return Database::AccountTable::getOwner(spaceID, *database); }, std::optional<Models::Account>());
    result.accountIDs =
        orElse([&] { return Database::SpaceTable::getAccountIDsForID(spaceID, *database); }, std::vector<Identifier>());
    result.deviceIDs =
        orElse([&] { return Database::SpaceTable::getDeviceIDsForID(spaceID, *database); }, std::vector<Identifier>());
    result.itemIDs = orElse(
        [&] {
            return Database::ItemMembershipTable::getItemIDsInSpaceSortedByCreatedAt(spaceID, std::nullopt, *database);
        },
        std::vector<Identifier>());
    if (const auto* day = path.daySpace()) result.day = day->day();
    return result;
}

}  // namespace quoril::ApplicationStore
