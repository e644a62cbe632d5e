#include "Models/Spaces/ItemEncryptedMetadata.hpp"

namespace quoril::Models {

namespace {
constexpr const char* migratedKey = "did_migrate_emojis_april_2024";
}

ItemEncryptedMetadata ItemEncryptedMetadata::empty() {
    return ItemEncryptedMetadata(emptyObject());
}

std::optional<bool> ItemEncryptedMetadata::isMigrated() const {
    const JSON* unstable = json_.find("unstable");
    return unstable ? unstable->boolValue(migratedKey) : std::nullopt;
}

void ItemEncryptedMetadata::setIsMigrated(std::optional<bool> migrated) {
    const JSON* unstable = json_.find("unstable");
    if (!unstable || !unstable->isObject()) return;
    JSON changed = *unstable;
    changed.set(migratedKey, migrated);
    json_.set("unstable", std::move(changed));
}

std::int64_t ItemEncryptedMetadata::thumbnailQuality() const {
    return json_.intValue("thumbnail_quality").value_or(0);
}

void ItemEncryptedMetadata::setThumbnailQuality(std::int64_t quality) {
    json_.set("thumbnail_quality", quality);
}

std::int64_t ItemEncryptedMetadata::textExtractionQuality() const {
    return json_.intValue("text_extraction_quality").value_or(0);
}

void ItemEncryptedMetadata::setTextExtractionQuality(std::int64_t quality) {
    json_.set("text_extraction_quality", quality);
}

bool ItemEncryptedMetadata::hasAttemptedTextExtraction() const {
    return json_.boolValue("has_attempted_text_extraction").value_or(false);
}

void ItemEncryptedMetadata::setHasAttemptedTextExtraction(bool attempted) {
    json_.set("has_attempted_text_extraction", attempted);
}

std::optional<std::string> ItemEncryptedMetadata::emailedBy() const {
    return text("emailed_by");
}

void ItemEncryptedMetadata::setEmailedBy(std::optional<std::string> address) {
    json_.set("emailed_by", std::move(address));
}

}  // namespace quoril::Models
