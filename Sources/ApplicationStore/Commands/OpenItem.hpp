#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/Task.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"

#include <memory>
#include <optional>

namespace quoril::Database {
class Database;
}

namespace quoril::ApplicationStore::Command {

// Shows the item full screen in the space it was opened from (else the first by name that holds it), on
// the given day or its most recent one for a space shown by day. A link item whose address is one of the
// application's links is followed instead: the linked item or space opens, and a share link of a space not
// on this device starts a silent join. Waits up to 5 s for the item and its space; never fails: failures are
// logged ("open-item").
Task<void> openItem(Identifier id, std::optional<Identifier> in, std::optional<Models::DayDate> day,
                    Authentication::Authentication authentication, LocalEnvironment::SettingsStore settings,
                    ReachabilityClient reachability, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                    std::shared_ptr<Database::Database> database, Perform perform);

}  // namespace quoril::ApplicationStore::Command
