#pragma once

#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"

#include <concepts>
#include <string>

namespace quoril::Models {

// One asymmetric key pair with both keys in the clear. No key length is checked here; a wrong size comes
// to light when the encryption functions use the key.
struct KeyPair {
    Data publicKey;
    Data privateKey;

    KeyPair() = default;
    KeyPair(Data publicKey, Data privateKey) : publicKey(std::move(publicKey)), privateKey(std::move(privateKey)) {}
    // A pair as the key generators return it ({publicKey, privateKey}).
    template <typename Generated>
    requires requires(Generated pair) {
        { pair.publicKey } -> std::convertible_to<Data>;
        { pair.privateKey } -> std::convertible_to<Data>;
    }
    explicit KeyPair(Generated pair) : publicKey(std::move(pair.publicKey)), privateKey(std::move(pair.privateKey)) {}

    // Stored form {"public_key", "private_key"}, both required.
    JSON toJSON() const;
    static KeyPair fromJSON(const JSON& value);

    // For logs: the public key and only the private key's length.
    std::string description() const;

    friend bool operator==(const KeyPair&, const KeyPair&) = default;
    std::size_t hash() const noexcept { return hashFields(publicKey, privateKey); }
};

// The sealing and signing pairs of one owner, as secure storage keeps them: one flat object of four keys.
struct KeyPairs {
    KeyPair sealing;
    KeyPair signing;

    // Built from any owner that has both pairs (the signed-in account, this installation's device).
    template <typename Owner>
    requires requires(const Owner& owner) {
        { owner.sealingKeyPair } -> std::convertible_to<KeyPair>;
        { owner.signingKeyPair } -> std::convertible_to<KeyPair>;
    }
    static KeyPairs of(const Owner& owner) { return KeyPairs{owner.sealingKeyPair, owner.signingKeyPair}; }

    // Stored form: "sealing_public_key", "sealing_private_key", "signing_public_key", "signing_private_key",
    // read in that order, all required.
    JSON toJSON() const;
    static KeyPairs fromJSON(const JSON& value);

    std::string description() const;

    friend bool operator==(const KeyPairs&, const KeyPairs&) = default;
};

// A pair as it crosses the wire: the public key, and the private key only sealed.
struct RemoteKeyPair {
    Data publicKey;
    Data encryptedPrivateKey;

    // Server form {"public_key", "encrypted_private_key"}; any missing or malformed value throws
    // RemoteCodingError::invalidJSONObjectForType("Keypair").
    static RemoteKeyPair fromWire(const JSON& json);
    JSON json() const;

    friend bool operator==(const RemoteKeyPair&, const RemoteKeyPair&) = default;
    std::size_t hash() const noexcept { return hashFields(publicKey, encryptedPrivateKey); }
};

// "<redacted, N bytes>": how a secret appears in any description.
std::string redactedDescription(const Data& secret);

}  // namespace quoril::Models
