#include "Models/Accounts/CurrentDevice.hpp"

#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

JSON CurrentDevice::Challenge::toJSON() const {
    return std::move(WireWriter().put("id", id).put("encrypted_data", encryptedData)).json();
}

CurrentDevice::Challenge CurrentDevice::Challenge::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = decodeIdentifierBytes(reader.value("id"), {"id"});
    return Challenge{std::move(id), reader.decode<Data>("encrypted_data")};
}

std::string_view CurrentDevice::RegistrationState::description() const noexcept {
    if (challenge()) return "awaitingChallenge";
    return isRegistered() ? "registered" : "unregistered";
}

JSON CurrentDevice::RegistrationState::toJSON() const {
    WireWriter writer;
    writer.put("type", description());
    if (const Challenge* pending = challenge()) writer.put("challenge", pending->toJSON());
    return std::move(writer).json();
}

CurrentDevice::RegistrationState CurrentDevice::RegistrationState::fromJSON(const JSON& value) {
    JSONReader reader(value);
    std::string type = reader.decode<std::string>("type");
    if (type == "awaitingChallenge") return awaitingChallenge(reader.decode<Challenge>("challenge"));
    if (type == "registered") return registered();
    if (type == "unregistered") return unregistered();
    throw DecodingError(std::move(type));
}

std::size_t CurrentDevice::RegistrationState::hash() const noexcept {
    std::size_t seed = value_.index();
    if (const Challenge* pending = challenge()) hashCombine(seed, pending->hash());
    return seed;
}

Device CurrentDevice::device() const {
    return Device{id, name, color, iconName, sealingKeyPair.publicKey, signingKeyPair.publicKey};
}

std::string CurrentDevice::description() const {
    return id.base64URLEncodedString() + " " + name + " " + std::string(color.stringValue()) + " " +
           std::string(registrationState.description());
}

JSON CurrentDevice::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("color", color.toJSON()).putIfPresent("icon_name", iconName);
    writer.put("sealing_key_pair", sealingKeyPair.toJSON()).put("signing_key_pair", signingKeyPair.toJSON());
    writer.put("registration_state", registrationState.toJSON()).put("invite_code", inviteCode);
    return std::move(writer).json();
}

CurrentDevice CurrentDevice::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Identifier id = decodeIdentifierBytes(reader.value("id"), {"id"});
    std::string name = reader.decode<std::string>("name");
    DeviceColor color = reader.decode<DeviceColor>("color");
    std::optional<std::string> iconName = reader.decodeIfPresent<std::string>("icon_name");
    KeyPair sealingKeyPair = reader.decode<KeyPair>("sealing_key_pair");
    KeyPair signingKeyPair = reader.decode<KeyPair>("signing_key_pair");
    RegistrationState registrationState = reader.decode<RegistrationState>("registration_state");
    std::string inviteCode =
        reader.decodeIfPresent<std::string>("invite_code").value_or(std::string(defaultInviteCode));
    return CurrentDevice{std::move(id),
                         std::move(name),
                         color,
                         std::move(iconName),
                         std::move(sealingKeyPair),
                         std::move(signingKeyPair),
                         std::move(registrationState),
                         std::move(inviteCode)};
}

std::size_t CurrentDevice::hash() const noexcept {
    return hashFields(id, name, color, iconName, sealingKeyPair, signingKeyPair, registrationState, inviteCode);
}

}  // namespace quoril::Models
