#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>

namespace quoril::Models {

// An item as the server knows it: no key and no clear metadata, only the metadata sealed with the item's
// key.
struct RemoteItem {
    Identifier id;
    Identifier createdByDeviceID;
    std::optional<Identifier> createdByAccountID;
    std::optional<Data> encryptedMetadata;
    std::int64_t generation = 0;
    Date insertedAt;
    std::optional<Date> deletedAt;

    // Server form. Check order: "id", "created_by_device_id", "generation", "inserted_at" (RemoteCodingError
    // "RemoteItem"); "deleted_at", "encrypted_metadata" (absent when they do not read);
    // "created_by_account_id", "id", "created_by_device_id" texts (Identifier::Error).
    static RemoteItem fromWire(const JSON& json);
    // Always with "encrypted_name" "SXRlbQ"; absent fields are left out.
    JSON json() const;

    // Coded form: the seven keys, the optional ones only when present (null reads as absent).
    static RemoteItem fromJSON(const JSON& value);
    JSON toJSON() const;

    friend bool operator==(const RemoteItem&, const RemoteItem&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
