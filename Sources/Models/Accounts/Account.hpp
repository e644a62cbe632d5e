#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <string>

namespace quoril::Models {

// The server form of an account as others see it: no private or sealed material.
struct RemoteAccount {
    Identifier id;
    std::string name;
    JSON metadata;
    Data sealingPublicKey;
    Data signingPublicKey;
    Date insertedAt;
    std::int64_t generation = 0;

    // Server form, checked in this order: "id" text, "name", the two keys, "inserted_at", "generation"
    // (RemoteCodingError "RemoteAccount"), then the "id" text as an identifier. A missing "metadata", or one
    // that is no object, reads as {"version": 1}.
    static RemoteAccount fromWire(const JSON& json);
    // Seven entries; metadata that is no object is written as an empty object.
    JSON json() const;

    // Coded form: the same seven keys, all required (no default metadata).
    JSON toJSON() const;
    static RemoteAccount fromJSON(const JSON& value);

    friend bool operator==(const RemoteAccount&, const RemoteAccount&) = default;
    std::size_t hash() const noexcept;
};

// An account other than the signed-in one, as this device knows it.
struct Account {
    Identifier id;
    std::int64_t generation = 0;
    std::string name;
    AccountMetadata metadata;
    Data sealingPublicKey;
    Data signingPublicKey;
    Date createdAt;

    // Throws what AccountMetadata throws for the remote metadata.
    static Account fromRemote(const RemoteAccount& remote);
    RemoteAccount remote() const;

    friend bool operator==(const Account&, const Account&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
