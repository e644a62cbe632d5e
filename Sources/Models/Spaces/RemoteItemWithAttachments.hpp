#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quoril::Models {

// An item's server form together with the server forms of its attachments, as activities carry it.
struct RemoteItemWithAttachments {
    Identifier id;
    Identifier createdByDeviceID;
    std::optional<Identifier> createdByAccountID;
    std::int64_t generation = 0;
    std::vector<RemoteAttachment> attachments;
    std::optional<Data> encryptedMetadata;
    Date insertedAt;
    std::optional<Date> deletedAt;

    // Read as a RemoteItem is (RemoteCodingError "RemoteItemWithAttachments"), with "attachments" between the
    // required members and the optional ones: an array of objects is read whole, the first attachment that
    // does not read failing the item; anything else gives no attachments.
    static RemoteItemWithAttachments fromWire(const JSON& json);
    // As RemoteItem's server form without "encrypted_name"; "attachments" only when there are some.
    JSON json() const;

    friend bool operator==(const RemoteItemWithAttachments&, const RemoteItemWithAttachments&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
