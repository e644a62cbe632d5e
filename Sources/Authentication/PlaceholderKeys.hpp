#pragma once

#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Platform/Foundation/Data.hpp"

namespace quoril::Authentication {

// The bytes of "public_key" and "private_key": a key pair made of them marks a key that is not real.
const Data& placeholderPublicKey();
const Data& placeholderPrivateKey();
Models::KeyPair placeholderKeyPair();

// Whether any of the four keys is one of the two placeholders.
bool containsPlaceholder(const Models::KeyPairs& keyPairs);

// The user with every key pair (the device's, and the account's for an account user) replaced by the
// placeholder pair: the copy the database may hold.
Models::CurrentUser withPlaceholderKeys(const Models::CurrentUser& user);

}  // namespace quoril::Authentication
