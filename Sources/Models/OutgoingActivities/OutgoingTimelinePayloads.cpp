#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"

#include "Models/IncomingActivities/ActivityCases.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

using TimelineKind = OutgoingTimelineActivity;

Identifier identifier(const std::string& text) {
    return Identifier::fromBase64URLEncoded(text);
}

WireReader readerFor(const JSON& json, std::string_view event) {
    return WireReader(json, event, WireReader::outgoingActivityFailure);
}

}  // namespace

template <typename Traits>
TimelineKind::KeysGrant<Traits> TimelineKind::KeysGrant<Traits>::fromWire(const JSON& json) {
    WireReader reader = readerFor(json, Traits::event);
    const std::string& idText = reader.text("id");
    const JSON::Array& keys = reader.objects("encrypted_private_keys");
    std::vector<RemoteEncryptedPrivateKey> encryptedPrivateKeys = ActivityCases::readEncryptedPrivateKeys(keys);
    return KeysGrant{identifier(idText), std::move(encryptedPrivateKeys)};
}

template <typename Traits>
JSON TimelineKind::KeysGrant<Traits>::json() const {
    WireWriter writer;
    writer.put("id", id).put("encrypted_private_keys", ActivityCases::writeEncryptedPrivateKeys(encryptedPrivateKeys));
    return std::move(writer).json();
}

template struct TimelineKind::KeysGrant<TimelineKind::AddAccountEvent>;
template struct TimelineKind::KeysGrant<TimelineKind::AddDeviceEvent>;

TimelineKind::RemoveDeviceFromSpace TimelineKind::RemoveDeviceFromSpace::fromWire(const JSON& json) {
    WireReader reader = readerFor(json, "remove_device");
    const std::string& idText = reader.text("id");
    const JSON& next = reader.object("next_public_key");
    const JSON::Array& keys = reader.objects("encrypted_private_keys");
    std::vector<RemoteEncryptedPrivateKey> encryptedPrivateKeys = ActivityCases::readEncryptedPrivateKeys(keys);
    Identifier id = identifier(idText);
    return RemoveDeviceFromSpace{std::move(id), RemotePublicKey::parse(next), std::move(encryptedPrivateKeys)};
}

JSON TimelineKind::RemoveDeviceFromSpace::json() const {
    WireWriter writer;
    writer.put("id", id).put("next_public_key", nextPublicKey.json());
    writer.put("encrypted_private_keys", ActivityCases::writeEncryptedPrivateKeys(encryptedPrivateKeys));
    return std::move(writer).json();
}

TimelineKind::AddItemToSpace TimelineKind::AddItemToSpace::fromWire(const JSON& json) {
    WireReader reader = readerFor(json, "add_item_to_space");
    const std::string* idText = json.stringValue("id");
    if (!idText) idText = &reader.text("item_id");
    const std::string& spaceText = reader.text("space_id");
    const std::string& targetText = reader.text("target_public_key_id");
    Data encryptedItemKey = reader.bytes("encrypted_item_key");
    const JSON* metadata = json.find("metadata");
    std::optional<JSON> objectMetadata = metadata && metadata->isObject() ? std::optional<JSON>(*metadata) : std::nullopt;
    // Braced initialisation checks the identifier texts in this order.
    return AddItemToSpace{identifier(*idText), identifier(spaceText), identifier(targetText), std::move(encryptedItemKey),
                          std::move(objectMetadata)};
}

JSON TimelineKind::AddItemToSpace::json() const {
    WireWriter writer;
    writer.put("item_id", id).put("space_id", spaceID).put("target_public_key_id", targetPublicKeyID);
    writer.put("encrypted_item_key", encryptedItemKey);
    if (metadata && metadata->isObject()) writer.put("metadata", *metadata);
    return std::move(writer).json();
}

TimelineKind::RemoveItemFromSpace TimelineKind::RemoveItemFromSpace::fromWire(const JSON& json) {
    WireReader reader = readerFor(json, "remove_item_from_space");
    const std::string& idText = reader.text("id");
    const std::string& spaceText = reader.text("space_id");
    Identifier id = identifier(idText);
    return RemoveItemFromSpace{std::move(id), identifier(spaceText)};
}

JSON TimelineKind::RemoveItemFromSpace::json() const {
    return std::move(WireWriter().put("id", id).put("space_id", spaceID)).json();
}

TimelineKind::UpdateItemInSpaceMetadata TimelineKind::UpdateItemInSpaceMetadata::fromJSON(const JSON& value) {
    JSONReader reader(value);
    // Braced initialisation reads the keys in this order.
    return UpdateItemInSpaceMetadata{reader.decode<Identifier>("item_id"), reader.decode<Identifier>("space_id"),
                                     reader.decode<Identifier>("target_public_key_id"), reader.decode<JSON>("metadata"),
                                     reader.decode<std::int64_t>("generation")};
}

JSON TimelineKind::UpdateItemInSpaceMetadata::toJSON() const {
    WireWriter writer;
    writer.put("item_id", itemID).put("space_id", spaceID).put("target_public_key_id", targetPublicKeyID);
    writer.put("metadata", metadata).put("generation", generation);
    return std::move(writer).json();
}

TimelineKind::UpdateSpace TimelineKind::UpdateSpace::fromWire(const JSON& json) {
    WireReader reader = readerFor(json, "update_space");
    const std::string& idText = reader.text("id");
    std::int64_t generation = reader.int64("generation");
    const std::string& themeText = reader.text("theme");
    const std::string& name = reader.text("name");
    const JSON* metadataValue = json.find("metadata");
    std::optional<SpaceMetadata> metadata;
    if (metadataValue && metadataValue->isObject()) metadata = SpaceMetadata(*metadataValue);
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    Identifier id = identifier(idText);
    return UpdateSpace{std::move(id), generation, name, Space::Theme::fromRawValue(themeText), std::move(metadata),
                       std::move(encryptedMetadata)};
}

JSON TimelineKind::UpdateSpace::json() const {
    WireWriter writer;
    writer.put("id", id).put("generation", generation).put("name", name).put("theme", theme.rawValue());
    if (metadata && metadata->json().isObject()) writer.put("metadata", metadata->json());
    writer.putIfPresent("encrypted_metadata", encryptedMetadata);
    return std::move(writer).json();
}

std::size_t TimelineKind::UpdateSpace::hash() const noexcept {
    return hashFields(id, generation, name, theme, metadata, encryptedMetadata);
}

TimelineKind::CreateTimelineLink TimelineKind::CreateTimelineLink::fromWire(const JSON& json) {
    constexpr std::string_view event = "create_timeline_link";
    WireReader reader = readerFor(json, event);
    const std::string& idText = reader.text("id");
    WireReader keyPair = readerFor(reader.object("keypair"), event);
    Data publicKey = keyPair.bytes("public_key");
    Data encryptedPrivateKey = keyPair.bytes("encrypted_private_key");
    WireReader symmetricKey = readerFor(reader.object("symmetric_key"), event);
    Data encryptedData = symmetricKey.bytes("encrypted_data");
    const std::string& targetText = symmetricKey.text("target_public_key_id");
    const JSON::Array& keys = reader.objects("encrypted_space_private_keys");
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    Identifier id = identifier(idText);
    Identifier targetPublicKeyID = identifier(targetText);
    return CreateTimelineLink{std::move(id),
                              RemoteKeyPair{std::move(publicKey), std::move(encryptedPrivateKey)},
                              std::move(encryptedData),
                              std::move(targetPublicKeyID),
                              ActivityCases::readEncryptedPrivateKeys(keys),
                              std::move(encryptedMetadata)};
}

JSON TimelineKind::CreateTimelineLink::json() const {
    WireWriter keys;
    keys.put("public_key", keyPair.publicKey).put("encrypted_private_key", keyPair.encryptedPrivateKey);
    WireWriter sealed;
    sealed.put("encrypted_data", symmetricKey).put("target_public_key_id", targetPublicKeyID);
    WireWriter writer;
    writer.put("id", id).put("keypair", std::move(keys).json()).put("symmetric_key", std::move(sealed).json());
    writer.put("encrypted_space_private_keys", ActivityCases::writeEncryptedPrivateKeys(encryptedSpacePrivateKeys));
    writer.putIfPresent("encrypted_metadata", encryptedMetadata);
    return std::move(writer).json();
}

}  // namespace quoril::Models
