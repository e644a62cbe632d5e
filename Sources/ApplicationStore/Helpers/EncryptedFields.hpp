#pragma once

#include "JSON/JSON.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"

namespace quoril::ApplicationStore {

// Every top-level member whose name begins with "encrypted_" sealed for the space: the member's JSON text
// (keys sorted) in a sealed box for the key pair's public key, as base64url text. Anything but an object
// comes back unchanged. Throws the encoder's or the sealed box's error, and returns nothing then.
JSON sealingEncryptedFields(const JSON& payload, const Models::SpaceKeyPair& keyPair);

// The space's sealed metadata opened with its key pair and decoded; the empty metadata when it has none.
// Throws the sealed box's or the decoder's error.
Models::SpaceEncryptedMetadata decryptedMetadata(const Models::RemoteSpace& space, const Models::SpaceKeyPair& keyPair);

}  // namespace quoril::ApplicationStore
