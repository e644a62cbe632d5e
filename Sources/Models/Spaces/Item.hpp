#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/ItemEncryptedMetadata.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quoril::Models {

// An item as this device keeps it: its identity, creator, the server's generation, its own 32-byte secret
// key and its metadata in the clear, with the metadata the server last sent kept aside to find local edits.
struct Item {
    // The metadata of the item's last server form, decrypted.
    struct CompareBase {
        ItemEncryptedMetadata encryptedMetadata;

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return encryptedMetadata.hash(); }
    };

    Identifier id;
    Identifier createdByDeviceID;
    std::optional<Identifier> createdByAccountID;
    std::int64_t generation = 0;
    Data key;
    ItemEncryptedMetadata encryptedMetadata;
    Date localCreatedAt;
    std::optional<Date> createdAt;
    std::optional<Date> updatedAt;
    std::optional<CompareBase> compareBase;
    std::int64_t uiVersion = 0;

    // True without a compare base; otherwise whether the metadata differs from it as JSON.
    bool hasLocalChanges() const;

    // The record's fields, labelled, in declaration order; the key appears only by its length.
    std::string description() const;

    friend bool operator==(const Item&, const Item&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
