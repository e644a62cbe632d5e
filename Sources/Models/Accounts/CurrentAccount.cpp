#include "Models/Accounts/CurrentAccount.hpp"

#include "Models/Accounts/IntegrationURL.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

#include <algorithm>

namespace quoril::Models {
namespace {

// The coded forms refuse a padded identifier text: it would not survive a trip through its bytes.
Identifier unpaddedIdentifier(Identifier identifier) {
    const std::string& text = identifier.base64URLEncodedString();
    if (text.ends_with("==")) throw Identifier::Error(Identifier::Error::Case::invalidBase64URLEncodedString, text);
    return identifier;
}

template <typename Record>
JSON codedArray(const std::vector<Record>& records) {
    JSON::Array forms;
    forms.reserve(records.size());
    for (const Record& record : records) forms.push_back(record.toJSON());
    return JSON::array(std::move(forms));
}

}  // namespace

JSON CurrentAccount::CompareBase::toJSON() const {
    return std::move(WireWriter()
                         .put("name", name)
                         .put("metadata", metadata.toJSON())
                         .put("encryptedMetadata", encryptedMetadata.toJSON()))
        .json();
}

CurrentAccount::CompareBase CurrentAccount::CompareBase::fromJSON(const JSON& value) {
    JSONReader reader(value);
    return CompareBase{reader.decode<std::string>("name"), reader.decode<AccountMetadata>("metadata"),
                       reader.decode<AccountEncryptedMetadata>("encryptedMetadata")};
}

CurrentAccount CurrentAccount::fromRemote(const RemoteCurrentAccount& remote, Data sealingPrivateKey,
                                          Data signingPrivateKey, std::optional<std::string> name,
                                          std::optional<AccountMetadata> metadata,
                                          AccountEncryptedMetadata encryptedMetadata,
                                          std::optional<CompareBase> compareBase) {
    AccountMetadata accountMetadata = metadata ? std::move(*metadata) : AccountMetadata(remote.metadata);
    std::vector<Device> devices;
    devices.reserve(remote.devices.size());
    for (const RemoteDevice& device : remote.devices) devices.push_back(Device::fromRemote(device));
    std::vector<Email> emails;
    emails.reserve(remote.emails.size());
    for (const RemoteEmail& email : remote.emails) emails.push_back(Email::fromRemote(email));
    return CurrentAccount{remote.id,
                          remote.activityOffset,
                          name ? std::move(*name) : remote.name,
                          remote.salt,
                          remote.shareCode,
                          KeyPair(remote.sealingPublicKey, std::move(sealingPrivateKey)),
                          KeyPair(remote.signingPublicKey, std::move(signingPrivateKey)),
                          std::move(accountMetadata),
                          std::move(encryptedMetadata),
                          std::move(devices),
                          std::move(emails),
                          remote.generation,
                          remote.insertedAt,
                          remote.insertedAt,
                          remote.timelineID,
                          std::move(compareBase)};
}

RemoteCurrentAccount CurrentAccount::remote(Data encryptedMetadata, Data encryptedSealingPrivateKey,
                                            Data encryptedSigningPrivateKey) const {
    std::vector<RemoteEmail> remoteEmails;
    remoteEmails.reserve(emails.size());
    for (const Email& email : emails) remoteEmails.push_back(email.remote());
    std::vector<RemoteDevice> remoteDevices;
    remoteDevices.reserve(devices.size());
    for (const Device& device : devices) remoteDevices.push_back(device.remote());
    return RemoteCurrentAccount{id,
                                activityOffset,
                                name,
                                salt,
                                shareCode,
                                sealingKeyPair.publicKey,
                                std::move(encryptedSealingPrivateKey),
                                signingKeyPair.publicKey,
                                std::move(encryptedSigningPrivateKey),
                                metadata.json(),
                                std::move(encryptedMetadata),
                                createdAt,
                                std::move(remoteEmails),
                                std::move(remoteDevices),
                                generation,
                                timelineID};
}

bool CurrentAccount::isVelmoraEmployee() const {
    std::vector<std::string> features = metadata.features();
    return std::find(features.begin(), features.end(), "velmora_employee") != features.end();
}

bool CurrentAccount::hasCredential(IntegrationType type) const {
    std::vector<IntegrationCredential> credentials = encryptedMetadata.allCredentials();
    return std::any_of(credentials.begin(), credentials.end(),
                       [&](const IntegrationCredential& credential) { return credential.type() == type; });
}

bool CurrentAccount::hasCredentialsForIntegrationURL(std::string_view url) const {
    const std::pair<bool (*)(std::string_view), IntegrationType> services[] = {
        {IntegrationURL::isFigma, IntegrationType::figma},
        {IntegrationURL::isGitHub, IntegrationType::github},
        {IntegrationURL::isSlack, IntegrationType::slack}};
    std::vector<IntegrationCredential> credentials;
    bool credentialsRead = false;
    for (const auto& [isLink, type] : services) {
        if (!isLink(url)) continue;
        if (!credentialsRead) {
            credentials = encryptedMetadata.allCredentials();
            credentialsRead = true;
        }
        // A named copy: clang 14 cannot capture a structured binding.
        const auto wanted = type;
        auto first = std::find_if(credentials.begin(), credentials.end(),
                                  [&](const IntegrationCredential& credential) { return credential.type() == wanted; });
        if (first != credentials.end() && first->data()) return true;
    }
    return false;
}

std::string CurrentAccount::description() const {
    return "CurrentAccount(id: " + id.base64URLEncodedString() + ", name: " + name +
           ", generation: " + std::to_string(generation) + ")";
}

JSON CurrentAccount::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("activity_offset", activityOffset).put("name", name);
    writer.putIfPresent("salt", salt).putIfPresent("share_code", shareCode);
    writer.put("sealing_key_pair", sealingKeyPair.toJSON()).put("signing_key_pair", signingKeyPair.toJSON());
    writer.put("metadata", metadata.toJSON()).put("encrypted_metadata", encryptedMetadata.toJSON());
    writer.put("devices", codedArray(devices)).put("emails", codedArray(emails));
    writer.put("created_at", createdAt).put("updated_at", updatedAt).put("generation", generation);
    writer.putIfPresent("account_timeline_id", timelineID);
    if (compareBase) writer.put("compare_base", compareBase->toJSON());
    return std::move(writer).json();
}

CurrentAccount CurrentAccount::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = unpaddedIdentifier(reader.decode<Identifier>("id"));
    std::int64_t activityOffset = reader.decodeIfPresent<std::int64_t>("activity_offset").value_or(0);
    std::string name = reader.decode<std::string>("name");
    std::optional<Data> salt = reader.decodeIfPresent<Data>("salt");
    std::optional<std::string> shareCode = reader.decodeIfPresent<std::string>("share_code");
    KeyPair sealingKeyPair = reader.decode<KeyPair>("sealing_key_pair");
    KeyPair signingKeyPair = reader.decode<KeyPair>("signing_key_pair");
    AccountMetadata metadata = reader.decode<AccountMetadata>("metadata");
    AccountEncryptedMetadata encryptedMetadata = reader.decode<AccountEncryptedMetadata>("encrypted_metadata");
    std::vector<Email> emails = reader.decode<std::vector<Email>>("emails");
    std::vector<Device> devices = reader.decode<std::vector<Device>>("devices");
    Date createdAt = reader.decode<Date>("created_at");
    Date updatedAt = reader.decode<Date>("updated_at");
    std::int64_t generation = reader.decode<std::int64_t>("generation");
    std::optional<Identifier> timelineID = reader.decodeIfPresent<Identifier>("account_timeline_id");
    if (timelineID) timelineID = unpaddedIdentifier(std::move(*timelineID));
    std::optional<CompareBase> compareBase = reader.decodeIfPresent<CompareBase>("compare_base");
    return CurrentAccount{std::move(id),
                          activityOffset,
                          std::move(name),
                          std::move(salt),
                          std::move(shareCode),
                          std::move(sealingKeyPair),
                          std::move(signingKeyPair),
                          std::move(metadata),
                          std::move(encryptedMetadata),
                          std::move(devices),
                          std::move(emails),
                          generation,
                          createdAt,
                          updatedAt,
                          std::move(timelineID),
                          std::move(compareBase)};
}

std::size_t CurrentAccount::hash() const noexcept {
    return hashFields(id, activityOffset, name, salt, shareCode, sealingKeyPair, signingKeyPair, metadata,
                      encryptedMetadata, devices, emails, generation, createdAt, updatedAt, timelineID, compareBase);
}

}  // namespace quoril::Models
