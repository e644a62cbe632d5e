#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Spaces/TimelineLink.hpp"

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
};

}  // namespace quoril::ApplicationStore
