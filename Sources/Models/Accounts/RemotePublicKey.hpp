#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>

namespace quoril::Models {

// One public key of a space at one generation, as this device keeps it.
struct PublicKey {
    Identifier id;  // the space key pair's identifier
    Identifier spaceID;
    Data data;
    std::int64_t generation = 0;

    friend bool operator==(const PublicKey&, const PublicKey&) = default;
    std::size_t hash() const noexcept { return hashFields(id, spaceID, data, generation); }
};

// The same key as it travels: in a space's server form, in activities, from a space key pair.
struct RemotePublicKey {
    Identifier id;
    Identifier spaceID;
    Data data;
    std::int64_t generation = 0;

    // Server form {"id", "space_id", "data", "generation"}: the four values first (RemoteCodingError
    // "PublicKey"), then "id" and "space_id" as identifiers (Identifier::Error).
    static RemotePublicKey parse(const JSON& json);
    JSON json() const;

    // Coded form: the same four keys, all required.
    static RemotePublicKey fromJSON(const JSON& value);
    JSON toJSON() const { return json(); }

    friend bool operator==(const RemotePublicKey&, const RemotePublicKey&) = default;
    std::size_t hash() const noexcept { return hashFields(id, spaceID, data, generation); }
};

// A space's private key for one generation, sealed to the party that is to read it.
struct RemoteEncryptedPrivateKey {
    Identifier id;           // the entry's own identifier
    Identifier publicKeyID;  // the space key pair whose private key this is
    Data encryptedData;

    // Server form {"id", "public_key_id", "encrypted_data"}: the three texts and the bytes first
    // (RemoteCodingError "RemoteEncryptedPrivateKey"), then the two identifiers (Identifier::Error).
    static RemoteEncryptedPrivateKey parse(const JSON& json);
    JSON json() const;

    static RemoteEncryptedPrivateKey fromJSON(const JSON& value);
    JSON toJSON() const { return json(); }

    friend bool operator==(const RemoteEncryptedPrivateKey&, const RemoteEncryptedPrivateKey&) = default;
    std::size_t hash() const noexcept { return hashFields(id, publicKeyID, encryptedData); }
};

}  // namespace quoril::Models
