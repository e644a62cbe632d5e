#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "Models/Spaces/Timeline.hpp"

#include <string>

namespace quoril::ApplicationStore::Workflow {

// An account's own space as sign-up and a later repair both create it: a fresh key pair of generation 0 and a
// timeline the account owns, viewed now.
struct NewAccountSpace {
    Models::Space space;
    Models::SpaceKeyPair keyPair;
    Models::Timeline timeline;
};

NewAccountSpace newAccountSpace(std::string name, const Identifier& accountID);

}  // namespace quoril::ApplicationStore::Workflow
