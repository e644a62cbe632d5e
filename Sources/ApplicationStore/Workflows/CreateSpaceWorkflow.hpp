#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/Timeline.hpp"

#include <functional>
#include <vector>

#include <string>

namespace quoril::ApplicationStore {

// Brings a space into existence on this device.
struct CreateSpaceWorkflow {
    // A new space with its first key pair (generation 0), a local-only joined timeline, the user (the account,
    // or this device without one) as its member and the queued create_timeline for this device; all in one
    // transaction, nested in the caller's when the handle belongs to one.
    static Models::Space createLocally(const Identifier& id, const std::string& name, Models::Space::Theme theme,
                                       const Models::CurrentUser& user, SQLite::DatabaseProtocol& database);

    // A space another device made for this user: opens its private keys with the user's sealing key pair
    // (a key that is not its public key's is left out) and gives the step that stores the space, its joined
    // timeline and its key pairs. Throws when no key opens, or what opening the space's metadata throws.
    static std::function<void(SQLite::DatabaseProtocol&)> storeRemoteSpace(
        const Models::KeyPair& sealingKeyPair, const Models::RemoteTimeline& timeline,
        const std::vector<Models::RemoteEncryptedPrivateKey>& privateKeys, bool isAccountTimeline,
        SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
