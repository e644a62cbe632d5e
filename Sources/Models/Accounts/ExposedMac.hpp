#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Platform/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quoril::Models {

// A Mac of the account that offers its models and tools to the account's other devices; kept in the
// account's and spaces' encrypted metadata, keyed by the Mac's device identifier.
struct ExposedMac {
    Identifier deviceID;
    std::string deviceName;
    // The offered models, in order.
    std::vector<SmartDocument::Provider> models;
    Date lastSeenAt;
    std::optional<std::vector<std::string>> allowedTools;
    std::optional<std::string> deviceColor;
    std::optional<std::string> deviceIconName;

    // The dictionary form. Reading gives nothing when the dictionary is absent or "device_id" (base64url),
    // "device_name" or "last_seen_at" (the precise form only) does not read; models that do not read as a
    // provider are dropped (all of them when one element is no object), and optional members of another shape
    // are absent.
    static std::optional<ExposedMac> from(const JSON* dictionary);
    // Optional members are left out when absent, and so is a provider that is written as no object.
    JSON json() const;

    // The keyed coding form: the same keys, but any bad member fails with the decoder's error.
    static ExposedMac fromJSON(const JSON& value);
    JSON toJSON() const { return json(); }

    friend bool operator==(const ExposedMac&, const ExposedMac&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
