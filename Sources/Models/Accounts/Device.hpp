#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/DecodingError.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Platform/Foundation/Data.hpp"

#include <optional>
#include <string>

namespace quoril::Models {

struct Device;

// A device of the account in its server form; the colour text is kept as the server sent it.
struct RemoteDevice {
    Identifier id;
    std::string name;
    std::string color;
    std::optional<std::string> iconName;
    Data sealingPublicKey;
    Data signingPublicKey;

    static RemoteDevice of(const Device& device);

    // The one parser of a device object. Order of checks: "id", "name", "color" texts, the two public keys as
    // base64url (RemoteCodingError "Device"), then the "id" text as an identifier (Identifier::Error).
    // "icon_name" of another kind is absent.
    static RemoteDevice fromWire(const JSON& json);
    // Five entries; "icon_name" only when present.
    JSON json() const;

    // Coded form: the same keys, "id" as the identifier's text.
    static RemoteDevice fromJSON(const JSON& value);
    JSON toJSON() const { return json(); }

    friend bool operator==(const RemoteDevice&, const RemoteDevice&) = default;
    std::size_t hash() const noexcept;
};

// A device of the account, this one or another: its public description.
struct Device {
    Identifier id;
    std::string name;
    DeviceColor color;
    std::optional<std::string> iconName;
    Data sealingPublicKey;
    Data signingPublicKey;

    // Never fails: a colour text that names no colour becomes grey.
    static Device fromRemote(const RemoteDevice& remote);
    RemoteDevice remote() const { return RemoteDevice::of(*this); }

    // "id=…, name=…, color=…, iconName=…" ("nil" without icon).
    std::string description() const;
    // The description and the two public keys.
    std::string debugDescription() const;

    // Coded form: "id" is the identifier's text (read back unchanged), "color" the colour's string,
    // "icon_name" only when present.
    JSON toJSON() const;
    static Device fromJSON(const JSON& value);

    friend bool operator==(const Device&, const Device&) = default;
    std::size_t hash() const noexcept;
};

// Reads an identifier that a coded form holds as its bytes: the text must be base64url (else the coder's
// "should be Base64 URL-encoded"), and is kept as written so that any identifier reads back equal.
Identifier decodeIdentifierBytes(const JSON& value, const CodingPath& codingPath);

}  // namespace quoril::Models
