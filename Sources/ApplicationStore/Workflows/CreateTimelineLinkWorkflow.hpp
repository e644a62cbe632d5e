#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Models/Spaces/TimelineLink.hpp"

#include <functional>

#include <string_view>

namespace quoril::ApplicationStore {

struct CreateTimelineLinkWorkflowErrorTraits {
    // missingDependencies: the space or its timeline is missing.
    enum class Case { missingDependencies, spaceHasZeroKeys };
    static constexpr std::string_view domain = "CreateTimelineLinkWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using CreateTimelineLinkWorkflowError = WorkflowError<CreateTimelineLinkWorkflowErrorTraits>;

// A link that gives its holder access to a space's timeline.
struct CreateTimelineLinkWorkflow {
    // A new link with its own key pair and symmetric key, holding every private key of the space sealed for
    // it, stored with its create_timeline_link activity in one transaction.
    static Models::TimelineLink run(const Identifier& spaceID, SQLite::DatabaseProtocol& database);

    // A link another device made, from its timeline activity: opens the link key with the space key pair named by
    // targetPublicKeyID and the link's private key with it, merges with a stored link, and gives the write step.
    // A deleted link gives a step that writes nothing. Throws AppError.processActivitiesError when the key pair
    // is not stored, and what opening or merging throws.
    static std::function<void(SQLite::DatabaseProtocol&)> handleRemoteCreate(
        const Models::RemoteTimelineLink& remoteTimelineLink, const Data& encryptedLinkKey,
        const Identifier& targetPublicKeyID, SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
