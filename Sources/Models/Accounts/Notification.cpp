#include "Models/Accounts/Notification.hpp"

#include "Models/Coding/JSONCodingError.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONObject.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/Overloaded.hpp"

namespace quoril::Models {
namespace {

constexpr std::string_view addItemToSpaceTag = "add_item_to_space";
constexpr std::string_view createAttachmentTag = "create_attachment";
constexpr std::string_view updateAttachmentTag = "update_attachment";

AttachmentNotification decodeAttachmentNotification(const JSONReader& reader) {
    // Braced initialisation reads the keys in this order.
    return AttachmentNotification{reader.decode<std::int64_t>("version"), reader.decode<Identifier>("acting_device_id"),
                                  reader.decodeIfPresent<Identifier>("acting_account_id"),
                                  reader.decode<Identifier>("item_id"), reader.decode<Identifier>("attachment_id")};
}

void put(JSON::Dictionary& into, std::string_view key, JSON value) {
    into.insert_or_assign(std::string(key), std::move(value));
}

void encodeActing(JSON::Dictionary& into, std::int64_t version, const Identifier& actingDeviceID,
                  const std::optional<Identifier>& actingAccountID) {
    put(into, "version", version);
    put(into, "acting_device_id", Models::toJSON(actingDeviceID));
    if (actingAccountID) put(into, "acting_account_id", Models::toJSON(*actingAccountID));
}

void encodeAttachmentNotification(JSON::Dictionary& into, std::string_view tag, const AttachmentNotification& payload) {
    put(into, "type", tag);
    encodeActing(into, payload.version, payload.actingDeviceID, payload.actingAccountID);
    put(into, "item_id", Models::toJSON(payload.itemID));
    put(into, "attachment_id", Models::toJSON(payload.attachmentID));
}

}  // namespace

RemoteNotification::RemoteNotification(const JSON& json)
    : json_(json.isObject() ? json : throw DecodingError(JSONDocumentErrorCase::invalidJSON)),
      id_(requiredValue<Identifier>(json_, "id")),
      type_(requiredValue<std::string>(json_, "type")),
      insertedAt_(requiredValue<Date>(json_, "inserted_at")),
      deletedAt_(optionalValue(json_, "deleted_at")) {}

void RemoteNotification::setID(Identifier id) {
    json_.set("id", Models::toJSON(id));
    id_ = std::move(id);
}

void RemoteNotification::setInsertedAt(Date insertedAt) {
    json_.set("inserted_at", Models::toJSON(insertedAt));
    insertedAt_ = insertedAt;
}

void RemoteNotification::setDeletedAt(std::optional<Date> deletedAt) {
    json_.set("deleted_at", deletedAt ? Models::toJSON(*deletedAt) : JSON());
    deletedAt_ = deletedAt;
}

RemoteNotification RemoteNotification::fromJSON(const JSON& value) {
    return decodeJSONObject<RemoteNotification>(value);
}

std::size_t RemoteNotification::hash() const noexcept {
    return hashFields(json_, id_, type_, insertedAt_, deletedAt_);
}

NotificationType NotificationType::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string tag = reader.decode<std::string>("type");
    if (tag == addItemToSpaceTag) {
        std::int64_t version = reader.decode<std::int64_t>("version");
        Identifier actingDeviceID = reader.decode<Identifier>("acting_device_id");
        std::optional<Identifier> actingAccountID = reader.decodeIfPresent<Identifier>("acting_account_id");
        Identifier spaceID = reader.decode<Identifier>("space_id");
        Identifier itemID = reader.decode<Identifier>("item_id");
        return NotificationType{AddItemToSpaceNotification{version, std::move(actingDeviceID), std::move(actingAccountID),
                                                           std::move(itemID), std::move(spaceID)}};
    }
    if (tag == createAttachmentTag) return NotificationType{CreateAttachmentNotification{decodeAttachmentNotification(reader)}};
    if (tag == updateAttachmentTag) return NotificationType{UpdateAttachmentNotification{decodeAttachmentNotification(reader)}};
    return NotificationType{Unknown{value}};
}

void NotificationType::encode(JSON::Dictionary& into) const {
    std::visit(Overloaded{[&](const AddItemToSpaceNotification& payload) {
                              put(into, "type", addItemToSpaceTag);
                              encodeActing(into, payload.version, payload.actingDeviceID, payload.actingAccountID);
                              put(into, "space_id", Models::toJSON(payload.spaceID));
                              put(into, "item_id", Models::toJSON(payload.itemID));
                          },
                          [&](const CreateAttachmentNotification& payload) {
                              encodeAttachmentNotification(into, createAttachmentTag, payload);
                          },
                          [&](const UpdateAttachmentNotification& payload) {
                              encodeAttachmentNotification(into, updateAttachmentTag, payload);
                          },
                          [&](const Unknown& unknown) {
                              const JSON::Dictionary* members = unknown.json.dictionaryValue();
                              if (!members)
                                  throw JSON::Error(JSON::Error::Case::invalidValue, "Expected JSON dictionary");
                              for (const auto& [key, member] : *members) put(into, key, member);
                          }},
               value);
}

JSON NotificationType::toJSON() const {
    JSON::Dictionary members;
    encode(members);
    return JSON::dictionary(std::move(members));
}

std::size_t NotificationType::hash() const noexcept {
    std::size_t seed = value.index();
    std::visit([&](const auto& payload) { hashCombine(seed, payload.hash()); }, value);
    return seed;
}

Notification Notification::fromRemote(const RemoteNotification& remote) {
    return Notification{remote.id(), NotificationType::fromJSON(remote.json()), remote.insertedAt()};
}

bool Notification::isKnownType() const noexcept {
    return !std::holds_alternative<NotificationType::Unknown>(type.value);
}

std::optional<Identifier> Notification::actingDeviceID() const {
    return std::visit(Overloaded{[](const NotificationType::Unknown&) { return std::optional<Identifier>(); },
                                 [](const auto& payload) { return std::optional<Identifier>(payload.actingDeviceID); }},
                      type.value);
}

std::optional<Identifier> Notification::actingAccountID() const {
    return std::visit(Overloaded{[](const NotificationType::Unknown&) { return std::optional<Identifier>(); },
                                 [](const auto& payload) { return payload.actingAccountID; }},
                      type.value);
}

std::optional<Identifier> Notification::itemID() const {
    return std::visit(Overloaded{[](const NotificationType::Unknown&) { return std::optional<Identifier>(); },
                                 [](const auto& payload) { return std::optional<Identifier>(payload.itemID); }},
                      type.value);
}

std::optional<Identifier> Notification::spaceID() const {
    if (const auto* payload = std::get_if<AddItemToSpaceNotification>(&type.value)) return payload->spaceID;
    return std::nullopt;
}

JSON Notification::toJSON() const {
    JSON::Dictionary members;
    put(members, "id", Models::toJSON(id));
    put(members, "created_at", Models::toJSON(createdAt));
    type.encode(members);
    return JSON::dictionary(std::move(members));
}

Notification Notification::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    Date createdAt = reader.decode<Date>("created_at");
    return Notification{std::move(id), NotificationType::fromJSON(value), createdAt};
}

}  // namespace quoril::Models
