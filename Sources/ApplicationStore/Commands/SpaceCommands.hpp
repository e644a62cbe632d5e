#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Identifier/Identifier.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <memory>

namespace quoril::Database {
class Database;
}

// The small commands of a space's screens: grouping by day, locking, marking as viewed and the space's
// e-mail address. Each is an asynchronous function that never fails: a failure is shown or logged inside.
namespace quoril::ApplicationStore::Command {

// Writes the space's local grouping flag (nothing goes to the server), then opens the space's today when
// grouped, the space as a whole when not. Failures: "group_space_error_description" or
// "ungroup_space_error_description", and nothing is selected.
Task<void> updateSpace(bool isGroupedByDay, Identifier id, std::shared_ptr<Database::Database> database,
                       Perform perform);

// Sets "is_locked" in the space's metadata and announces the change when it is one. Failures of either:
// "lock_space_error_description".
Task<void> lockSpace(Identifier id, std::int64_t uiVersion, std::shared_ptr<Database::Database> database,
                     Perform perform);
Task<void> unlockSpace(Identifier id, std::int64_t uiVersion, std::shared_ptr<Database::Database> database,
                       Perform perform);

// Records the first view of the space at the date; a failure is only logged ("mark-space-as-viewed").
Task<void> markSpaceAsViewed(Identifier id, Date date, std::shared_ptr<Database::Database> database);

// Queue the request that the server withdraws or replaces the space's address; a space without one is
// refused. Failures: "remove_space_email_error_description" or "regenerate_space_email_error_description".
Task<void> removeSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform);
Task<void> regenerateSpaceEmail(Identifier spaceID, std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
