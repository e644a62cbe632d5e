#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Authentication/Authentication.hpp"
#include "Database/Database.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <string_view>

// Taking a space off this device: for everybody (delete) or for this user alone (leave).
namespace quoril::ApplicationStore {

struct DeleteSpaceWorkflowErrorTraits {
    enum class Case { missingTimelineForSpace, unauthorized };
    static constexpr std::string_view domain = "DeleteSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using DeleteSpaceWorkflowError = WorkflowError<DeleteSpaceWorkflowErrorTraits>;

struct LeaveSpaceWorkflowErrorTraits {
    // cannotLeaveAccountSpace: the account's own space goes only with the account.
    enum class Case { missingTimelineForSpace, cannotLeaveAccountSpace };
    static constexpr std::string_view domain = "LeaveSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using LeaveSpaceWorkflowError = WorkflowError<LeaveSpaceWorkflowErrorTraits>;

// Both remove the space, its key pairs, its timeline with links, received activities and sync offset, and
// queue delete_timeline or leave_timeline, in one transaction; a refused or failed run changes nothing.
struct DeleteSpaceWorkflow {
    // Only a space that is not locked, whose timeline is not the account's and is unowned or owned by the
    // signed-in account.
    static Task<void> run(Identifier id, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database);
};

struct LeaveSpaceWorkflow {
    // The authentication is not needed: anybody may leave a space, except its own account space.
    static Task<void> run(Identifier id, Authentication::Authentication authentication,
                          std::shared_ptr<Database::Database> database);
};

}  // namespace quoril::ApplicationStore
