#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Spaces/Space.hpp"

#include <string>

namespace quoril::ApplicationStore {

// Brings a space into existence on this device.
struct CreateSpaceWorkflow {
    // A new space with its first key pair (generation 0), a local-only joined timeline, the user (the account,
    // or this device without one) as its member and the queued create_timeline for this device; all in one
    // transaction, nested in the caller's when the handle belongs to one.
    static Models::Space createLocally(const Identifier& id, const std::string& name, Models::Space::Theme theme,
                                       const Models::CurrentUser& user, SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
