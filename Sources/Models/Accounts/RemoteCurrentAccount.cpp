#include "Models/Accounts/RemoteCurrentAccount.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

template <typename Record>
JSON::Array serverForms(const std::vector<Record>& records) {
    JSON::Array forms;
    forms.reserve(records.size());
    for (const Record& record : records) forms.push_back(record.json());
    return forms;
}

template <typename Record>
JSON::Array codedForms(const std::vector<Record>& records) {
    JSON::Array forms;
    forms.reserve(records.size());
    for (const Record& record : records) forms.push_back(record.toJSON());
    return forms;
}

}  // namespace

RemoteCurrentAccount RemoteCurrentAccount::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteCurrentAccount");
    const std::string& idText = reader.text("id");
    std::int64_t activityOffset = reader.int64("activity_offset");
    const std::string& name = reader.text("name");
    Data sealingPublicKey = reader.bytes("sealing_public_key");
    Data encryptedSealingPrivateKey = reader.bytes("encrypted_sealing_private_key");
    Data signingPublicKey = reader.bytes("signing_public_key");
    Data encryptedSigningPrivateKey = reader.bytes("encrypted_signing_private_key");
    Data encryptedMetadata = reader.bytes("encrypted_metadata");
    const JSON& metadata = reader.object("metadata");
    Date insertedAt = reader.date("inserted_at");
    const JSON::Array& emailObjects = reader.objects("emails");
    const JSON::Array& deviceObjects = reader.objects("devices");
    std::int64_t generation = reader.int64("generation");
    std::optional<Identifier> timelineID = reader.optionalIdentifier("account_timeline_id");
    std::optional<Data> salt = reader.optionalBytes("salt");
    std::optional<std::string> shareCode = reader.optionalText("share_code");
    Identifier id = Identifier::fromBase64URLEncoded(idText);
    std::vector<RemoteEmail> emails;
    emails.reserve(emailObjects.size());
    for (const JSON& email : emailObjects) emails.push_back(RemoteEmail::fromWire(email));
    std::vector<RemoteDevice> devices;
    devices.reserve(deviceObjects.size());
    for (const JSON& device : deviceObjects) devices.push_back(RemoteDevice::fromWire(device));
    return RemoteCurrentAccount{std::move(id),
                                activityOffset,
                                name,
                                std::move(salt),
                                std::move(shareCode),
                                std::move(sealingPublicKey),
                                std::move(encryptedSealingPrivateKey),
                                std::move(signingPublicKey),
                                std::move(encryptedSigningPrivateKey),
                                metadata,
                                std::move(encryptedMetadata),
                                insertedAt,
                                std::move(emails),
                                std::move(devices),
                                generation,
                                std::move(timelineID)};
}

JSON RemoteCurrentAccount::json() const {
    WireWriter writer;
    writer.put("id", id).put("activity_offset", activityOffset).put("name", name);
    writer.putOrNull("salt", salt).putOrNull("share_code", shareCode);
    writer.put("sealing_public_key", sealingPublicKey).put("encrypted_sealing_private_key", encryptedSealingPrivateKey);
    writer.put("signing_public_key", signingPublicKey).put("encrypted_signing_private_key", encryptedSigningPrivateKey);
    writer.put("metadata", metadata.isObject() ? metadata : JSON::dictionary());
    writer.put("encrypted_metadata", encryptedMetadata).put("inserted_at", insertedAt);
    writer.put("emails", JSON::array(serverForms(emails))).put("devices", JSON::array(serverForms(devices)));
    writer.put("generation", generation).putOrNull("account_timeline_id", timelineID);
    return std::move(writer).json();
}

JSON RemoteCurrentAccount::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("activity_offset", activityOffset).put("name", name);
    writer.putIfPresent("salt", salt).putIfPresent("share_code", shareCode);
    writer.put("sealing_public_key", sealingPublicKey).put("encrypted_sealing_private_key", encryptedSealingPrivateKey);
    writer.put("signing_public_key", signingPublicKey).put("encrypted_signing_private_key", encryptedSigningPrivateKey);
    writer.put("metadata", metadata).put("encrypted_metadata", encryptedMetadata).put("inserted_at", insertedAt);
    writer.put("emails", JSON::array(codedForms(emails))).put("devices", JSON::array(codedForms(devices)));
    writer.put("generation", generation).putIfPresent("account_timeline_id", timelineID);
    return std::move(writer).json();
}

RemoteCurrentAccount RemoteCurrentAccount::fromJSON(const JSON& value) {
    JSONReader reader(value);
    // Braced initialisation reads the keys in this order.
    return RemoteCurrentAccount{reader.decode<Identifier>("id"),
                                reader.decode<std::int64_t>("activity_offset"),
                                reader.decode<std::string>("name"),
                                reader.decodeIfPresent<Data>("salt"),
                                reader.decodeIfPresent<std::string>("share_code"),
                                reader.decode<Data>("sealing_public_key"),
                                reader.decode<Data>("encrypted_sealing_private_key"),
                                reader.decode<Data>("signing_public_key"),
                                reader.decode<Data>("encrypted_signing_private_key"),
                                reader.decode<JSON>("metadata"),
                                reader.decode<Data>("encrypted_metadata"),
                                reader.decode<Date>("inserted_at"),
                                reader.decode<std::vector<RemoteEmail>>("emails"),
                                reader.decode<std::vector<RemoteDevice>>("devices"),
                                reader.decode<std::int64_t>("generation"),
                                reader.decodeIfPresent<Identifier>("account_timeline_id")};
}

std::size_t RemoteCurrentAccount::hash() const noexcept {
    return hashFields(id, activityOffset, name, salt, shareCode, sealingPublicKey, encryptedSealingPrivateKey,
                      signingPublicKey, encryptedSigningPrivateKey, metadata, encryptedMetadata, insertedAt, emails,
                      devices, generation, timelineID);
}

}  // namespace quoril::Models
