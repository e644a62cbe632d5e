#include "ApplicationStore/Queries/SpaceAppearanceQueries.hpp"

#include "ApplicationStore/Queries/QueryPolicies.hpp"

#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Empty.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Map.hpp"
#include "SQLite/SQLiteValue.hpp"

namespace quoril::ApplicationStore {

namespace {

using QueryPolicies::orEmpty;
using QueryPolicies::silently;

constexpr const char* isLockedSQL =
    "SELECT COALESCE(json_extract(metadata, '$.is_locked'), 0) AS is_locked\nFROM spaces\nWHERE id=:id;";

template <typename Output>
AnyPublisher<Output, Never> once(Output value) {
    return AnyPublisher<Output, Never>(std::make_shared<Just<Output>>(std::move(value)));
}

bool themesEnabled(const Features& features) {
    return features.isEnabled && features.isEnabled(FeatureFlags::themes());
}

}  // namespace

bool isSpaceLocked(const Identifier& spaceID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::getIsLockedForID(spaceID, database); });
}

AnyPublisher<bool, Never> isSpaceLockedPublisher(const Identifier& spaceID,
                                                 const std::shared_ptr<Database::Database>& database) {
    auto answers =
        database->publisher(isLockedSQL, {{"id", SQLite::sqliteValue(spaceID)}}) | map([](const SQLite::Rows& rows) {
            if (rows.empty()) return false;
            auto found = rows.front().find("is_locked");
            if (found == rows.front().end()) return false;
            auto value = found->second.int64Value();
            return value && *value != 0;
        });
    return eraseToAnyPublisher(std::move(answers) | replaceError(false));
}

AnyPublisher<Database::SpaceSharingInfo, Never> spaceSharingInfo(const Identifier& spaceID,
                                                                 const std::shared_ptr<Database::Database>& database) {
    return silently(Database::SpacesPublisher::spaceSharingInfo(spaceID, database));
}

AnyPublisher<Models::Space::Theme, Never> theme(const Identifier& spaceID, const Features& features,
                                                const std::shared_ptr<Database::Database>& database) {
    if (!themesEnabled(features)) return once(Models::Space::Theme::default_());
    return silently(Database::SpacesPublisher::theme(spaceID, database));
}

AnyPublisher<Models::Space::Theme, Never> themeForSelectedSpace(const UIState& state, const Features& features,
                                                                const std::shared_ptr<Database::Database>& database) {
    const auto* app = state.iOSApp();
    if (!themesEnabled(features) || !app || !app->spacePath) return once(Models::Space::Theme::default_());
    return theme(app->spacePath->spaceID(), features, database);
}

AnyPublisher<Database::SpaceThemeAndBackground, Never> themeAndBackground(
    const Identifier& spaceID, const Features& features, const std::shared_ptr<Database::Database>& database) {
    if (!themesEnabled(features)) {
        return once(Database::SpaceThemeAndBackground{Models::Space::Theme::default_(), std::nullopt, 0});
    }
    return silently(Database::SpacesPublisher::themeAndBackground(spaceID, database));
}

bool canCurrentUserDeleteSpace(const Identifier& spaceID, const std::optional<Identifier>& accountID,
                               Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::SpaceTable::canSpaceWithIDBeDeletedBy(spaceID, accountID, database); });
}

std::optional<Models::Timeline> timeline(const Identifier& spaceID, Database::DatabaseProtocol& database) {
    return orEmpty([&] { return Database::TimelineTable::getForSpaceID(spaceID, database); });
}

}  // namespace quoril::ApplicationStore
