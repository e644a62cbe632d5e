#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Models {

// A space as the server sends and receives it: the encrypted metadata stays sealed bytes, the plain
// metadata an unchecked JSON value, and the theme any text.
struct RemoteSpace {
    Identifier id;
    std::optional<Identifier> parentID;
    std::int64_t generation = 0;
    std::string name;
    std::string theme;
    std::optional<std::vector<RemotePublicKey>> publicKeys;
    std::optional<std::string> emailAddress;
    std::optional<JSON> metadata;
    std::optional<Data> encryptedMetadata;
    std::optional<Date> deletedAt;

    // Server form. Check order: "id", "generation", "name", "theme" (RemoteCodingError "RemoteSpace");
    // "email_address"; "parent_id" (Identifier::Error when a text is not base64url); "public_keys" when an
    // array of objects (each key's own error); "metadata" when an object; "encrypted_metadata" and
    // "deleted_at" absent when they do not read; last the "id" text (Identifier::Error).
    static RemoteSpace fromWire(const JSON& json);
    // Absent fields are left out; a metadata value that is not an object is written as {}.
    JSON json() const;

    // Coded form: the same keys; the four required ones must be present, a present optional one must read
    // (null counts as absent).
    static RemoteSpace fromJSON(const JSON& value);
    JSON toJSON() const;

    friend bool operator==(const RemoteSpace&, const RemoteSpace&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
