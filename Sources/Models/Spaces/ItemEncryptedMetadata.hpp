#pragma once

#include "Models/Coding/JSONDocument.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quoril::Models {

struct ItemEncryptedMetadataTraits {
    static constexpr const char* errorDomain = "ItemEncryptedMetadata.DecodingError";
    static constexpr bool acceptsDictionaryWrapper = false;
};

// An item's metadata, in the clear: one JSON object with a numeric "version", sealed with the item's key
// whenever it goes to the server. The setters write their own member and never touch "version".
class ItemEncryptedMetadata : public JSONDocument<ItemEncryptedMetadataTraits> {
public:
    using JSONDocument::JSONDocument;

    // {"version": 1}
    static ItemEncryptedMetadata empty();

    // "did_migrate_emojis_april_2024" inside the "unstable" object, when a boolean. Writing changes it only
    // while "unstable" is an object (absent writes null).
    std::optional<bool> isMigrated() const;
    void setIsMigrated(std::optional<bool> migrated);
    // "thumbnail_quality", "text_extraction_quality": a number truncated toward zero, else 0.
    std::int64_t thumbnailQuality() const;
    void setThumbnailQuality(std::int64_t quality);
    std::int64_t textExtractionQuality() const;
    void setTextExtractionQuality(std::int64_t quality);
    // "has_attempted_text_extraction": a boolean, else false.
    bool hasAttemptedTextExtraction() const;
    void setHasAttemptedTextExtraction(bool attempted);
    // "emailed_by": a string, else absent; writing absent stores null.
    std::optional<std::string> emailedBy() const;
    void setEmailedBy(std::optional<std::string> address);

    // Stored form: the bare object; the older {"dictionary": {...}} form is read too.
    static ItemEncryptedMetadata fromJSON(const JSON& value) {
        return decodeWrappedDocument<ItemEncryptedMetadata>(value);
    }
    JSON toJSON() const { return json_; }
};

}  // namespace quoril::Models
