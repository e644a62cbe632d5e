#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Spaces/ItemEncryptedMetadata.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quoril::ApplicationStore {

struct UpdateItemEncryptedMetadataWorkflowErrorTraits {
    enum class Case { missingItem };
    static constexpr std::string_view domain = "UpdateItemEncryptedMetadataWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using UpdateItemEncryptedMetadataWorkflowError = WorkflowError<UpdateItemEncryptedMetadataWorkflowErrorTraits>;

// Records in an item's encrypted metadata how far background work got with it; a change is stored and
// announced with update_item (the metadata sealed with the item's key) in one transaction. Each returns
// whether anything was written.
struct UpdateItemEncryptedMetadataWorkflow {
    // Sets "text_extraction_quality" and "has_attempted_text_extraction" (true).
    static bool updateTextExtractionQuality(std::int64_t textExtractionQuality, const Identifier& itemID, const Identifier& deviceID,
                       SQLite::DatabaseProtocol& database);
    static bool updateThumbnailQuality(std::int64_t thumbnailQuality, const Identifier& itemID,
                                       const Identifier& deviceID, SQLite::DatabaseProtocol& database);
    static bool update(bool hasAttemptedTextExtraction, const Identifier& itemID, const Identifier& deviceID,
                       SQLite::DatabaseProtocol& database);

    // Edits a copy of the item's metadata; when it differs, stores it (with the given UI version, else the
    // stored one) and queues update_item. Runs inside the caller's transaction.
    static bool applyUpdate(SQLite::DatabaseProtocol& transaction, const Identifier& itemID,
                            const std::function<void(Models::ItemEncryptedMetadata&)>& edit,
                            const Identifier& deviceID, std::optional<std::int64_t> uiVersion);
};

}  // namespace quoril::ApplicationStore
