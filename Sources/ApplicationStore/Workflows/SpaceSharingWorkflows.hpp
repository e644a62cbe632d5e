#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Platform/Async/Task.hpp"

#include <memory>
#include <string_view>

// Sharing a space: its e-mail address, and adding an account to it.
namespace quoril::ApplicationStore {

struct SpaceEmailWorkflowErrorTraits {
    enum class Case { missingSpaceOrTimeline, emailAlreadyExists, emailDoesNotExist };
    static constexpr std::string_view domain = "SpaceEmailWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
// Shared by the three e-mail workflows: creating reports emailAlreadyExists, the others emailDoesNotExist.
using SpaceEmailWorkflowError = WorkflowError<SpaceEmailWorkflowErrorTraits>;

// Each only queues the request for the server, in one transaction; the space itself is unchanged. Requests
// are never compacted: two before the server answers stay two.
struct CreateSpaceEmailWorkflow {
    static Task<void> create(Identifier spaceID, std::shared_ptr<Database::Database> database);
};
struct RegenerateSpaceEmailWorkflow {
    static Task<void> regenerate(Identifier spaceID, std::shared_ptr<Database::Database> database);
};
struct RemoveSpaceEmailWorkflow {
    static Task<void> remove(Identifier spaceID, std::shared_ptr<Database::Database> database);
};

struct AddAccountToSpaceWorkflowErrorTraits {
    enum class Case { missingAccount, missingKeyPairs, missingSpace, missingTimeline };
    static constexpr std::string_view domain = "AddAccountToSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using AddAccountToSpaceWorkflowError = WorkflowError<AddAccountToSpaceWorkflowErrorTraits>;

struct AddAccountToSpaceWorkflow {
    // Hands the account every private key of the space, newest first, sealed for its sealing public key, and
    // makes it a member; the add_account request and the membership in one transaction.
    static void run(const Identifier& accountID, const Identifier& spaceID, SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
