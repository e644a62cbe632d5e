#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"
#include "Platform/Foundation/UTF8.hpp"

namespace quoril::Models {
namespace {

using DeviceKind = OutgoingDeviceActivity;

// The base64url text of the four bytes "Item": every item's name as the server stores it.
constexpr std::string_view encryptedItemName = "SXRlbQ";

Identifier identifier(const std::string& text) {
    return Identifier::fromBase64URLEncoded(text);
}

std::string_view textOf(const Data& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

DeviceKind::CreateItem DeviceKind::CreateItem::fromWire(const JSON& json) {
    WireReader reader(json, "OutgoingCreateItemData");
    const std::string& idText = reader.text("id");
    Date localInsertedAt = reader.date("local_inserted_at");
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    return CreateItem{identifier(idText), std::move(encryptedMetadata), localInsertedAt};
}

JSON DeviceKind::CreateItem::json() const {
    WireWriter writer;
    writer.put("id", id).put("encrypted_name", encryptedItemName).put("local_inserted_at", localInsertedAt);
    writer.putIfPresent("encrypted_metadata", encryptedMetadata);
    return std::move(writer).json();
}

DeviceKind::UpdateItem DeviceKind::UpdateItem::of(const RemoteItem& item) {
    return UpdateItem{item.id, item.generation, item.encryptedMetadata};
}

DeviceKind::UpdateItem DeviceKind::UpdateItem::fromWire(const JSON& json) {
    WireReader reader(json, "OutgoingUpdateItemData");
    const std::string& idText = reader.text("id");
    std::int64_t generation = reader.int64("generation");
    std::optional<Data> encryptedMetadata = reader.optionalBytes("encrypted_metadata");
    return UpdateItem{identifier(idText), generation, std::move(encryptedMetadata)};
}

JSON DeviceKind::UpdateItem::json() const {
    WireWriter writer;
    writer.put("id", id).put("encrypted_name", encryptedItemName).put("generation", generation);
    writer.putIfPresent("encrypted_metadata", encryptedMetadata);
    return std::move(writer).json();
}

DeviceKind::UpdateAttachment DeviceKind::UpdateAttachment::fromWire(const JSON& json) {
    RemoteAttachment attachment = RemoteAttachment::fromWire(json);
    return UpdateAttachment{std::move(attachment), json.boolValue("notify_other_devices_on_this_account") == true,
                            json.boolValue("skip_notifications") == true};
}

JSON DeviceKind::UpdateAttachment::json() const {
    JSON json = attachment.json();
    if (notifyOtherDevicesOnThisAccount) json.set("notify_other_devices_on_this_account", true);
    if (skipNotifications) json.set("skip_notifications", true);
    return json;
}

DeviceKind::DeleteAttachment DeviceKind::DeleteAttachment::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = reader.decode<Identifier>("id");
    return DeleteAttachment{std::move(id), reader.decode<std::int64_t>("generation")};
}

JSON DeviceKind::DeleteAttachment::toJSON() const {
    return std::move(WireWriter().put("id", id).put("generation", generation)).json();
}

DeviceKind::CreateTimeline DeviceKind::CreateTimeline::of(const RemoteTimeline& timeline, const RemoteSpace& space,
                                                      const RemotePublicKey& publicKey,
                                                      const RemoteEncryptedPrivateKey& encryptedPrivateKey) {
    return CreateTimeline{Timeline{timeline.id},
                          Space{space.id, space.name, space.theme, space.encryptedMetadata},
                          PublicKey{publicKey.id, publicKey.data, publicKey.generation},
                          EncryptedPrivateKey{encryptedPrivateKey.id, encryptedPrivateKey.publicKeyID,
                                              encryptedPrivateKey.encryptedData}};
}

DeviceKind::CreateTimeline DeviceKind::CreateTimeline::fromWire(const JSON& json) {
    constexpr std::string_view form = "OutgoingCreateTimelineData";
    WireReader reader(json, form);
    WireReader timeline(reader.object("timeline"), form);
    const std::string& timelineText = timeline.text("id");
    WireReader space(reader.object("space"), form);
    const std::string& spaceText = space.text("id");
    const std::string& name = space.text("name");
    const std::string& theme = space.text("theme");
    WireReader publicKey(reader.object("public_key"), form);
    const std::string& publicKeyText = publicKey.text("id");
    Data data = publicKey.bytes("data");
    std::int64_t generation = publicKey.int64("generation");
    WireReader privateKey(reader.object("encrypted_private_key"), form);
    const std::string& privateKeyText = privateKey.text("id");
    const std::string& publicKeyIDText = privateKey.text("public_key_id");
    Data encryptedData = privateKey.bytes("encrypted_data");
    std::optional<Data> encryptedMetadata = space.optionalBytes("encrypted_metadata");
    // Braced initialisation checks the identifier texts in this order.
    return CreateTimeline{Timeline{identifier(timelineText)},
                          Space{identifier(spaceText), name, theme, std::move(encryptedMetadata)},
                          PublicKey{identifier(publicKeyText), std::move(data), generation},
                          EncryptedPrivateKey{identifier(privateKeyText), identifier(publicKeyIDText),
                                              std::move(encryptedData)}};
}

JSON DeviceKind::CreateTimeline::json() const {
    WireWriter spaceWriter;
    spaceWriter.put("id", space.id).put("name", space.name).put("theme", space.theme);
    spaceWriter.putIfPresent("encrypted_metadata", space.encryptedMetadata);
    WireWriter keyWriter;
    keyWriter.put("id", publicKey.id).put("data", publicKey.data).put("generation", publicKey.generation);
    WireWriter privateKeyWriter;
    privateKeyWriter.put("id", encryptedPrivateKey.id).put("public_key_id", encryptedPrivateKey.publicKeyID);
    privateKeyWriter.put("encrypted_data", encryptedPrivateKey.encryptedData);
    WireWriter writer;
    writer.put("timeline", std::move(WireWriter().put("id", timeline.id)).json());
    writer.put("space", std::move(spaceWriter).json()).put("public_key", std::move(keyWriter).json());
    writer.put("encrypted_private_key", std::move(privateKeyWriter).json());
    return std::move(writer).json();
}

DeviceKind::CreateAccount::CreateAccount(Method method, RemoteCurrentAccount account, CreateTimeline createTimeline)
    : method_(std::move(method)), account_(std::move(account)), createTimeline_(std::move(createTimeline)) {
    if (const auto* apple = std::get_if<Apple>(&method_); apple && !isValidUTF8(textOf(apple->tokenIdentifier)))
        throw RemoteCodingError::invalidJSONObjectForType("OutgoingCreateAccountData");
}

DeviceKind::CreateAccount DeviceKind::CreateAccount::fromWire(const JSON& json) {
    WireReader reader(json, "OutgoingCreateAccountData");
    const JSON& accountTimeline = reader.object("account_timeline");
    const std::string& type = reader.text("type");
    std::optional<Method> method;
    if (type == "sign_in_with_apple") {
        const std::string& token = reader.text("id_token");
        method = Apple{Data(token.begin(), token.end())};
    } else if (type == "email") {
        const std::string& emailText = reader.text("email_id");
        const std::string& code = reader.text("email_code");
        method = Email{identifier(emailText), code};
    } else {
        reader.fail();
    }
    RemoteCurrentAccount account = RemoteCurrentAccount::fromWire(json);
    return CreateAccount(std::move(*method), std::move(account), CreateTimeline::fromWire(accountTimeline));
}

JSON DeviceKind::CreateAccount::json() const {
    JSON json = account_.json();
    json.set("account_timeline", createTimeline_.json());
    if (const auto* apple = std::get_if<Apple>(&method_)) {
        json.set("type", "sign_in_with_apple");
        json.set("id_token", textOf(apple->tokenIdentifier));
    } else {
        const Email& email = std::get<Email>(method_);
        json.set("type", "email");
        json.set("email_id", email.id.base64URLEncodedString());
        json.set("email_code", email.code);
    }
    return json;
}

DeviceKind::UpdateDevice DeviceKind::UpdateDevice::of(const Device& device) {
    return UpdateDevice{device.name, std::string(device.color.stringValue()), device.iconName};
}

DeviceKind::UpdateDevice DeviceKind::UpdateDevice::fromWire(const JSON& json) {
    auto text = [&](std::string_view key) -> std::optional<std::string> {
        const std::string* value = json.stringValue(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    return UpdateDevice{text("name"), text("color"), text("icon_name")};
}

JSON DeviceKind::UpdateDevice::json() const {
    WireWriter writer;
    writer.putIfPresent("name", name).putIfPresent("color", color).putIfPresent("icon_name", iconName);
    return std::move(writer).json();
}

}  // namespace quoril::Models
