#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/Coding/JSONDocument.hpp"

#include <map>
#include <optional>

namespace quoril::Models {

struct SpaceMetadataTraits {
    static constexpr const char* errorDomain = "SpaceMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
};

struct SpaceEncryptedMetadataTraits {
    static constexpr const char* errorDomain = "SpaceEncryptedMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
};

// A space's plain metadata, which travels in the clear; the lock flag lives here.
class SpaceMetadata : public JSONDocument<SpaceMetadataTraits> {
public:
    using JSONDocument::JSONDocument;

    // {"version": 1}
    static SpaceMetadata empty();

    // "is_locked" when a boolean, else false; writing always stores the boolean.
    bool isLocked() const;
    void setIsLocked(bool locked);

    // Stored form: the bare object; the older {"dictionary": {...}} form is read too.
    static SpaceMetadata fromJSON(const JSON& value) { return decodeWrappedDocument<SpaceMetadata>(value); }
    JSON toJSON() const { return json_; }
};

// A space's encrypted metadata, held opened: the exposed Macs and the space's day.
class SpaceEncryptedMetadata : public JSONDocument<SpaceEncryptedMetadataTraits> {
public:
    using JSONDocument::JSONDocument;

    // {"version": 1}
    static SpaceEncryptedMetadata empty();

    // "exposed_macs"; writing replaces the whole member, an empty map with an empty object.
    std::map<Identifier, ExposedMac> exposedMacs() const;
    void setExposedMacs(const std::map<Identifier, ExposedMac>& macs);
    // "day" when a string that reads as a day.
    std::optional<DayDate> day() const;

    static SpaceEncryptedMetadata fromJSON(const JSON& value) {
        return decodeWrappedDocument<SpaceEncryptedMetadata>(value);
    }
    JSON toJSON() const { return json_; }
};

}  // namespace quoril::Models
