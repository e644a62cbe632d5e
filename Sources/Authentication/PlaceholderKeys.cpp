#include "Authentication/PlaceholderKeys.hpp"

#include "Base64URL/Base64URL.hpp"

namespace quoril::Authentication {

using Models::KeyPair;

const Data& placeholderPublicKey() {
    static const Data key = *base64URLDecoded("cHVibGljX2tleQ");
    return key;
}

const Data& placeholderPrivateKey() {
    static const Data key = *base64URLDecoded("cHJpdmF0ZV9rZXk");
    return key;
}

KeyPair placeholderKeyPair() {
    return KeyPair(placeholderPublicKey(), placeholderPrivateKey());
}

bool containsPlaceholder(const Models::KeyPairs& keyPairs) {
    for (const Data* key : {&keyPairs.sealing.publicKey, &keyPairs.sealing.privateKey, &keyPairs.signing.publicKey,
                            &keyPairs.signing.privateKey}) {
        if (*key == placeholderPublicKey() || *key == placeholderPrivateKey()) return true;
    }
    return false;
}

Models::CurrentUser withPlaceholderKeys(const Models::CurrentUser& user) {
    auto device = user.device();
    device.sealingKeyPair = placeholderKeyPair();
    device.signingKeyPair = placeholderKeyPair();
    if (!user.account()) return Models::CurrentUser::device(std::move(device));
    auto account = *user.account();
    account.sealingKeyPair = placeholderKeyPair();
    account.signingKeyPair = placeholderKeyPair();
    return Models::CurrentUser::account(std::move(account), std::move(device));
}

}  // namespace quoril::Authentication
