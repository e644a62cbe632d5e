#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentFile.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quoril::Models {

// An attachment as the server stores and relays it: the plain fields, the key and the descriptive metadata
// sealed, the plain metadata document, the file in server form and the links.
struct RemoteAttachment {
    Identifier id;
    Identifier itemID;
    Identifier createdByDeviceID;
    std::optional<Identifier> createdByAccountID;
    std::optional<Identifier> parentID;
    std::int64_t generation = 0;
    Data encryptedKey;
    JSON metadata;  // the plain metadata document
    Data encryptedMetadata;
    std::optional<RemoteAttachmentFile> file;
    Date insertedAt;
    Date updatedAt;
    std::optional<Date> deletedAt;
    std::vector<AttachmentLink> links;

    // Check order: "id", "item_id", "created_by_device_id", "generation", "encrypted_key", "metadata" (an
    // object), "encrypted_metadata", "inserted_at", "updated_at" (OutgoingActivityError "RemoteAttachment");
    // "parent_id", then "created_by_account_id" (a text that is not base64url: Identifier::Error; any other
    // kind is absent); "file" (an object; its own errors); "links"; then the three identifier texts.
    // "links" keeps only elements of type "attachment", and is empty unless every element is an object;
    // a kept element without its identifier texts fails with "AttachmentLink". "deleted_at" never fails.
    static RemoteAttachment fromWire(const JSON& json);
    // Ten members always ("links" possibly empty, "metadata" an empty object unless it is one); the optional
    // four only when present.
    JSON json() const;

    friend bool operator==(const RemoteAttachment&, const RemoteAttachment&) = default;
    std::size_t hash() const noexcept;
};

// The server form of an image's size.
struct RemoteDimensions {
    std::int64_t width = 0;
    std::int64_t height = 0;

    static std::optional<RemoteDimensions> of(const std::optional<Dimensions>& dimensions);
    // Both members required (OutgoingActivityError "RemoteDimensions").
    static RemoteDimensions fromWire(const JSON& json);
    JSON json() const;

    friend bool operator==(const RemoteDimensions&, const RemoteDimensions&) = default;
    std::size_t hash() const noexcept { return hashFields(width, height); }
};

}  // namespace quoril::Models
