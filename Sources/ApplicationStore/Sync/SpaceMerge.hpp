#pragma once

#include "ApplicationStore/Sync/Merge.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/RemoteTimelineLink.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/TimelineLink.hpp"

// Spaces and timeline links: the server's form reconciled with the stored record, or a new record from it.
namespace quoril::ApplicationStore::Merge {

// Name, theme (by raw value), metadata and encrypted metadata (each a whole object) and e-mail address by the field
// rule; presentation stays local. Applied only when the server's generation is above the stored one. Server
// metadata that is absent or not a space metadata object counts as the empty one. Never fails.
Merged<Models::Space> spaces(const std::optional<Models::Space>& local, const Models::RemoteSpace& remote,
                             const Models::SpaceEncryptedMetadata& remoteEncryptedMetadata, bool isAccountSpace);

// A newer server form replaces the link (only uiVersion stays local). Throws when the server's metadata does not
// read or its encrypted metadata does not open with the key pair.
Models::TimelineLink timelineLinks(const std::optional<Models::TimelineLink>& local,
                                   const Models::RemoteTimelineLink& remote, const Data& symmetricKey,
                                   const Models::KeyPair& keyPair);

}  // namespace quoril::ApplicationStore::Merge
