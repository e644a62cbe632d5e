#pragma once

#include "Database/Database.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/TimelineLink.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quoril::Database {

// What the share sheet shows of a space.
struct SpaceSharingInfo {
    std::string name;
    Models::Space::Theme theme;
    std::optional<Identifier> ownerID;
    // The member item with the smallest identifier text.
    std::optional<Identifier> firstItemID;
    std::optional<std::string> emailAddress;

    // Fails only on the name or the theme (SQLITE_MISMATCH); an unknown theme reads as the default one, and an
    // owner or item that is no identifier as none.
    static SpaceSharingInfo fromRow(const SQLite::Row& row);
    friend bool operator==(const SpaceSharingInfo&, const SpaceSharingInfo&) = default;
};

// The sharing information of the space, read once; none for a space without a timeline.
std::optional<SpaceSharingInfo> getSpaceSharingInfoForID(const Identifier& spaceID, DatabaseProtocol& database);

namespace SpacesPublisher {

// Silent while the space has no timeline.
AnyPublisher<SpaceSharingInfo> spaceSharingInfo(const Identifier& spaceID, const std::shared_ptr<Database>& database);

}  // namespace SpacesPublisher

namespace TimelineLinkPublisher {

// A link to one of the space's timelines (which one, when there are several, is the engine's choice), or none.
AnyPublisher<std::optional<Models::TimelineLink>> timelineLink(const Identifier& spaceID,
                                                               const std::shared_ptr<Database>& database);

}  // namespace TimelineLinkPublisher

}  // namespace quoril::Database
