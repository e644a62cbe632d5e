#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quoril::ApplicationStore {

struct JoinTimelineViaLinkWorkflowErrorTraits {
    enum class Case { alreadyJoined, invalidTimelineLinkType, missingSpaceKeyPair };
    static constexpr std::string_view domain = "JoinTimelineViaLinkWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using JoinTimelineViaLinkWorkflowError = WorkflowError<JoinTimelineViaLinkWorkflowErrorTraits>;

// Joining a space's timeline through a link: the challenge's answer and the space's keys sealed for the user.
using JoinAnswer = std::pair<Data, std::vector<Models::RemoteEncryptedPrivateKey>>;

struct JoinTimelineViaLinkWorkflow {
    // Opens the link with its key and the space's private keys with the link (keeping only keys that belong
    // to their public keys), stores link, timeline, space and key pairs not yet joined in one transaction,
    // and returns the challenge signed by this device and the keys sealed for the user (the account when one
    // is signed in). Nothing is stored when any step fails.
    static Task<JoinAnswer> run(Models::RemoteTimelineLink link, Data key, Models::CurrentUser user,
                                std::shared_ptr<Database::Database> database);
};

}  // namespace quoril::ApplicationStore
