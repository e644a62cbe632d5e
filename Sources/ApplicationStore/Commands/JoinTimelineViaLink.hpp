#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "Authentication/Authentication.hpp"
#include "Identifier/Identifier.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "ReachabilityClient/ReachabilityClient.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quoril::Database {
class Database;
}

// Joining a space through its timeline link: the link's channel answers the link, the workflow stores the
// space with its keys, the server adds this account (or device), and the timeline is then synced from its
// start. Both forms never fail: failures are logged ("join-timeline-via-link") and, in the interactive form,
// shown once.
namespace quoril::ApplicationStore::Command {

// The form for an opened application link: a timeline link, or one to an item of the space, which is opened
// once joined. Any other URL is only logged, by scheme, host and path (its query and fragment carry the share
// code and the link's key).
Task<void> joinTimelineViaLink(URL url, Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, LocalEnvironment::SettingsStore settings,
                               ReachabilityClient reachability, std::shared_ptr<PhoenixClient::PhoenixClient> socket,
                               Perform perform);

// The silent form: it neither navigates nor shows errors.
Task<void> joinTimelineViaLink(Identifier id, std::optional<std::string> shareCode, Data key,
                               Authentication::Authentication authentication,
                               std::shared_ptr<Database::Database> database, ReachabilityClient reachability,
                               std::shared_ptr<PhoenixClient::PhoenixClient> socket, Perform perform);

}  // namespace quoril::ApplicationStore::Command
