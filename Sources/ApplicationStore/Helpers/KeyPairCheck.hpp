#pragma once

#include "Platform/Foundation/Data.hpp"

namespace quoril::ApplicationStore {

// Whether the private box key is the one of the public key: a sealed box does not say who sealed it, so a key
// pair put together from outside is checked before it is kept. Keys of the wrong size do not match.
bool isMatchingBoxKeyPair(const Data& publicKey, const Data& privateKey);

}  // namespace quoril::ApplicationStore
