#include "Models/Accounts/Device.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Coding/JSONCoders.hpp"
#include "Models/Coding/JSONReader.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {

Identifier decodeIdentifierBytes(const JSON& value, const CodingPath& codingPath) {
    decodeData(value, codingPath);
    return Identifier::fromBase64URLEncoded(*value.stringValue());
}

RemoteDevice RemoteDevice::of(const Device& device) {
    return RemoteDevice{device.id,
                        device.name,
                        std::string(device.color.stringValue()),
                        device.iconName,
                        device.sealingPublicKey,
                        device.signingPublicKey};
}

RemoteDevice RemoteDevice::fromWire(const JSON& json) {
    WireReader reader(json, "Device");
    const std::string& idText = reader.text("id");
    const std::string& name = reader.text("name");
    const std::string& color = reader.text("color");
    Data sealingPublicKey = reader.bytes("sealing_public_key");
    Data signingPublicKey = reader.bytes("signing_public_key");
    std::optional<std::string> iconName = reader.optionalText("icon_name");
    return RemoteDevice{Identifier::fromBase64URLEncoded(idText),
                        name,
                        color,
                        std::move(iconName),
                        std::move(sealingPublicKey),
                        std::move(signingPublicKey)};
}

JSON RemoteDevice::json() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("color", color);
    writer.put("sealing_public_key", sealingPublicKey).put("signing_public_key", signingPublicKey);
    writer.putIfPresent("icon_name", iconName);
    return std::move(writer).json();
}

RemoteDevice RemoteDevice::fromJSON(const JSON& value) {
    JSONReader reader(value);
    RemoteDevice device{reader.decode<Identifier>("id"), reader.decode<std::string>("name"), {}, {}, {}, {}};
    device.color = reader.decode<std::string>("color");
    device.iconName = reader.decodeIfPresent<std::string>("icon_name");
    device.sealingPublicKey = reader.decode<Data>("sealing_public_key");
    device.signingPublicKey = reader.decode<Data>("signing_public_key");
    return device;
}

std::size_t RemoteDevice::hash() const noexcept {
    return hashFields(id, name, color, iconName, sealingPublicKey, signingPublicKey);
}

Device Device::fromRemote(const RemoteDevice& remote) {
    DeviceColor color = DeviceColor::fromStringValue(remote.color).value_or(DeviceColor{DeviceColor::V1::grey});
    return Device{remote.id, remote.name, color, remote.iconName, remote.sealingPublicKey, remote.signingPublicKey};
}

std::string Device::description() const {
    return "id=" + id.base64URLEncodedString() + ", name=" + name + ", color=" + std::string(color.stringValue()) +
           ", iconName=" + iconName.value_or("nil");
}

std::string Device::debugDescription() const {
    return description() + ", sealing public key=" + base64URLEncodedString(sealingPublicKey) +
           ", signing public key=" + base64URLEncodedString(signingPublicKey);
}

JSON Device::toJSON() const {
    WireWriter writer;
    writer.put("id", id).put("name", name).put("color", color.toJSON());
    writer.put("sealing_public_key", sealingPublicKey).put("signing_public_key", signingPublicKey);
    writer.putIfPresent("icon_name", iconName);
    return std::move(writer).json();
}

Device Device::fromJSON(const JSON& value) {
    JSONReader reader(value);
    Device device{decodeIdentifierBytes(reader.value("id"), {"id"}),
                  reader.decode<std::string>("name"),
                  reader.decode<DeviceColor>("color"),
                  {},
                  {},
                  {}};
    device.iconName = reader.decodeIfPresent<std::string>("icon_name");
    device.sealingPublicKey = reader.decode<Data>("sealing_public_key");
    device.signingPublicKey = reader.decode<Data>("signing_public_key");
    return device;
}

std::size_t Device::hash() const noexcept {
    return hashFields(id, name, color, iconName, sealingPublicKey, signingPublicKey);
}

}  // namespace quoril::Models
