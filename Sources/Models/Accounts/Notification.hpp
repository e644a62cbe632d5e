#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quoril::Models {

// A notification record as the server sends it: the object as received is the record's whole state, with
// the common members read out. Writing a common member rewrites it in the object, so json() is always
// what the record writes out; members it does not know are kept.
class RemoteNotification {
public:
    struct DecodingErrorTraits {
        static constexpr const char* errorDomain = "RemoteNotification.DecodingError";
    };
    // Only invalidJSON is ever thrown: the value is not an object.
    using DecodingError = JSONDocumentError<DecodingErrorTraits>;

    // Checks "id", "type", "inserted_at" (JSONCodingError with the key), in that order; "deleted_at" that
    // is absent or not a precise date is absent. Payload members are not looked at.
    explicit RemoteNotification(const JSON& json);

    const JSON& json() const noexcept { return json_; }
    const Identifier& id() const noexcept { return id_; }
    const std::string& type() const noexcept { return type_; }
    Date insertedAt() const noexcept { return insertedAt_; }
    const std::optional<Date>& deletedAt() const noexcept { return deletedAt_; }

    void setID(Identifier id);
    void setInsertedAt(Date insertedAt);
    // Absent writes null: the member stays.
    void setDeletedAt(std::optional<Date> deletedAt);

    // Coded form: the object itself. Anything but an object is the coder's "Expected JSON object".
    static RemoteNotification fromJSON(const JSON& value);
    JSON toJSON() const { return json_; }

    friend bool operator==(const RemoteNotification&, const RemoteNotification&) = default;
    std::size_t hash() const noexcept;

private:
    JSON json_;
    Identifier id_;
    std::string type_;
    Date insertedAt_;
    std::optional<Date> deletedAt_;
};

// Another device added an item to a space. Keys are read and written in the order "version",
// "acting_device_id", "acting_account_id", "space_id", "item_id".
struct AddItemToSpaceNotification {
    std::int64_t version = 0;
    Identifier actingDeviceID;
    std::optional<Identifier> actingAccountID;
    Identifier itemID;
    Identifier spaceID;

    friend bool operator==(const AddItemToSpaceNotification&, const AddItemToSpaceNotification&) = default;
    std::size_t hash() const noexcept { return hashFields(version, actingDeviceID, actingAccountID, itemID, spaceID); }
};

// An attachment of an item was created or updated; keys in field order.
struct AttachmentNotification {
    std::int64_t version = 0;
    Identifier actingDeviceID;
    std::optional<Identifier> actingAccountID;
    Identifier itemID;
    Identifier attachmentID;

    friend bool operator==(const AttachmentNotification&, const AttachmentNotification&) = default;
    std::size_t hash() const noexcept {
        return hashFields(version, actingDeviceID, actingAccountID, itemID, attachmentID);
    }
};

struct CreateAttachmentNotification : AttachmentNotification {};
struct UpdateAttachmentNotification : AttachmentNotification {};

// What a notification is about. The coded form is one flat object: "type" with the wire tag and the
// payload's members beside it; an unknown tag keeps (and writes back) the whole object it came from.
struct NotificationType {
    struct Unknown {
        JSON json;
        friend bool operator==(const Unknown&, const Unknown&) = default;
        std::size_t hash() const noexcept { return json.hash(); }
    };
    using Value = std::variant<AddItemToSpaceNotification, CreateAttachmentNotification, UpdateAttachmentNotification,
                               Unknown>;
    Value value;

    // A missing "type" is the coder's keyNotFound; a known tag's payload fails with the coder's errors or
    // Identifier::Error; an unknown tag on anything but an object is "Expected JSON object".
    static NotificationType fromJSON(const JSON& value);
    // Throws JSON::Error(invalidValue, "Expected JSON dictionary") for an unknown value that is not an object.
    JSON toJSON() const;
    // Writes the coded form's members into an object.
    void encode(JSON::Dictionary& into) const;

    friend bool operator==(const NotificationType&, const NotificationType&) = default;
    std::size_t hash() const noexcept;
};

// The local form of a notification, stored as its identifier, creation time and coded type.
struct Notification {
    Identifier id;
    NotificationType type;
    Date createdAt;

    // The type is read from the server's flat object; "deleted_at" is not carried over.
    static Notification fromRemote(const RemoteNotification& remote);

    bool isKnownType() const noexcept;
    // The payload's values for the known cases, absent for an unknown one.
    std::optional<Identifier> actingDeviceID() const;
    std::optional<Identifier> actingAccountID() const;
    std::optional<Identifier> itemID() const;
    // Only an item added to a space names one.
    std::optional<Identifier> spaceID() const;

    // Coded form: "id", "created_at" and the type's members in one object.
    JSON toJSON() const;
    static Notification fromJSON(const JSON& value);

    bool operator==(const Notification& other) const = default;
    std::size_t hash() const noexcept { return hashFields(id, type, createdAt); }
};

}  // namespace quoril::Models
