#include "Models/Accounts/ExposedMacs.hpp"

#include "Base64URL/Base64URL.hpp"

namespace quoril::Models {

std::map<Identifier, ExposedMac> exposedMacsIn(const JSON& document) {
    std::map<Identifier, ExposedMac> macs;
    const JSON::Dictionary* members = document.dictionaryValue("exposed_macs");
    if (!members) return macs;
    for (const auto& [name, value] : *members) {
        if (!base64URLDecoded(name)) continue;
        if (auto mac = ExposedMac::from(&value)) macs.emplace(Identifier::fromBase64URLEncoded(name), std::move(*mac));
    }
    return macs;
}

JSON exposedMacsObject(const std::map<Identifier, ExposedMac>& macs) {
    JSON::Dictionary members;
    for (const auto& [identifier, mac] : macs) members.emplace(identifier.base64URLEncodedString(), mac.json());
    return JSON::dictionary(std::move(members));
}

}  // namespace quoril::Models
