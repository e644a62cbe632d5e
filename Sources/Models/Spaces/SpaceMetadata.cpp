#include "Models/Spaces/SpaceMetadata.hpp"

#include "Models/Accounts/ExposedMacs.hpp"

namespace quoril::Models {

SpaceMetadata SpaceMetadata::empty() {
    return SpaceMetadata(emptyObject());
}

bool SpaceMetadata::isLocked() const {
    return json_.boolValue("is_locked").value_or(false);
}

void SpaceMetadata::setIsLocked(bool locked) {
    json_.set("is_locked", locked);
}

SpaceEncryptedMetadata SpaceEncryptedMetadata::empty() {
    return SpaceEncryptedMetadata(emptyObject());
}

std::map<Identifier, ExposedMac> SpaceEncryptedMetadata::exposedMacs() const {
    return exposedMacsIn(json_);
}

void SpaceEncryptedMetadata::setExposedMacs(const std::map<Identifier, ExposedMac>& macs) {
    json_.set("exposed_macs", exposedMacsObject(macs));
}

std::optional<DayDate> SpaceEncryptedMetadata::day() const {
    const std::string* text = json_.stringValue("day");
    if (!text) return std::nullopt;
    try {
        return DayDate::fromString(*text);
    } catch (const DayDate::InitializationError&) {
        return std::nullopt;
    }
}

}  // namespace quoril::Models
