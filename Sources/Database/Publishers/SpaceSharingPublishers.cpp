#include "Database/Publishers/SpaceSharingPublishers.hpp"

#include "Database/Publishers/QueryPublishers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"

namespace quoril::Database {

namespace {

constexpr const char* timelineLinkForSpaceSQL =
    "SELECT tl.*\nFROM timeline_links AS tl\nINNER JOIN timelines AS t ON t.id = tl.timeline_id\n"
    "WHERE t.space_id =:id\nLIMIT 1;";

Arguments idArgument(const Identifier& spaceID) {
    return {{"id", SQLite::sqliteValue(spaceID)}};
}

}  // namespace

SpaceSharingInfo SpaceSharingInfo::fromRow(const SQLite::Row& row) {
    auto name = SQLite::value<std::string>(row, "name");
    auto themeText = SQLite::value<std::string>(row, "theme");
    auto theme = Models::Space::Theme::fromRaw(themeText).value_or(Models::Space::Theme::default_());
    return SpaceSharingInfo{std::move(name), theme, SQLite::optionalValue<Identifier>(row, "owner_id"),
                            SQLite::optionalValue<Identifier>(row, "item_id"),
                            SQLite::optionalValue<std::string>(row, "email_address")};
}

std::optional<SpaceSharingInfo> getSpaceSharingInfoForID(const Identifier& spaceID, DatabaseProtocol& database) {
    auto found = QueryPublishers::decoded<SpaceSharingInfo>(
        database.read(SpaceTable::getSpaceSharingInfoForIDSQL, idArgument(spaceID)));
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

namespace SpacesPublisher {

AnyPublisher<SpaceSharingInfo> spaceSharingInfo(const Identifier& spaceID, const std::shared_ptr<Database>& database) {
    return QueryPublishers::present(QueryPublishers::first(QueryPublishers::records<SpaceSharingInfo>(
        database, SpaceTable::getSpaceSharingInfoForIDSQL, idArgument(spaceID))));
}

}  // namespace SpacesPublisher

namespace TimelineLinkPublisher {

AnyPublisher<std::optional<Models::TimelineLink>> timelineLink(const Identifier& spaceID,
                                                               const std::shared_ptr<Database>& database) {
    return QueryPublishers::first(
        QueryPublishers::records<TimelineLinkTable>(database, timelineLinkForSpaceSQL, idArgument(spaceID)));
}

}  // namespace TimelineLinkPublisher

}  // namespace quoril::Database
