#include "ApplicationStore/Workflows/UpdateItemEncryptedMetadataWorkflow.hpp"

#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"

namespace quoril::ApplicationStore {

std::string_view UpdateItemEncryptedMetadataWorkflowErrorTraits::caseName(Case) noexcept {
    return "missingItem";
}

bool UpdateItemEncryptedMetadataWorkflow::applyUpdate(
    SQLite::DatabaseProtocol& transaction, const Identifier& itemID,
    const std::function<void(Models::ItemEncryptedMetadata&)>& edit, const Identifier& deviceID,
    std::optional<std::int64_t> uiVersion) {
    auto item = Database::ItemTable::getForID(itemID, transaction);
    if (!item) throw UpdateItemEncryptedMetadataWorkflowError(UpdateItemEncryptedMetadataWorkflowError::Case::missingItem);
    auto edited = item->encryptedMetadata;
    edit(edited);
    if (edited.toJSON() == item->encryptedMetadata.toJSON()) return false;

    const auto text = edited.toJSON().encode();
    const Data plain(text.begin(), text.end());
    auto sealed = Encryption::Symmetric::encrypt(plain, item->key);
    Models::OutgoingDeviceActivity activity(
        Workflow::newIdentifier(), deviceID,
        Models::OutgoingDeviceActivity::Type{
            Models::OutgoingDeviceActivity::UpdateItem{item->id, item->generation, std::move(sealed)}},
        0, false, Workflow::nextCreationTime());

    Database::ItemTable::update(edited, uiVersion.value_or(item->uiVersion), itemID, transaction);
    Database::OutgoingActivityTable::insertAndCompact(Models::OutgoingActivity(std::move(activity)), transaction);
    return true;
}

namespace {

bool run(SQLite::DatabaseProtocol& database, const Identifier& itemID, const Identifier& deviceID,
         const std::function<void(Models::ItemEncryptedMetadata&)>& edit) {
    return database.inTransaction([&](SQLite::DatabaseProtocol& transaction) {
        return UpdateItemEncryptedMetadataWorkflow::applyUpdate(transaction, itemID, edit, deviceID, std::nullopt);
    });
}

}  // namespace

bool UpdateItemEncryptedMetadataWorkflow::updateTextExtractionQuality(std::int64_t textExtractionQuality, const Identifier& itemID,
                                                 const Identifier& deviceID, SQLite::DatabaseProtocol& database) {
    return run(database, itemID, deviceID, [&](Models::ItemEncryptedMetadata& metadata) {
        metadata.setTextExtractionQuality(textExtractionQuality);
        metadata.setHasAttemptedTextExtraction(true);
    });
}

bool UpdateItemEncryptedMetadataWorkflow::updateThumbnailQuality(std::int64_t thumbnailQuality,
                                                                 const Identifier& itemID, const Identifier& deviceID,
                                                                 SQLite::DatabaseProtocol& database) {
    return run(database, itemID, deviceID,
               [&](Models::ItemEncryptedMetadata& metadata) { metadata.setThumbnailQuality(thumbnailQuality); });
}

bool UpdateItemEncryptedMetadataWorkflow::update(bool hasAttemptedTextExtraction, const Identifier& itemID,
                                                 const Identifier& deviceID, SQLite::DatabaseProtocol& database) {
    return run(database, itemID, deviceID, [&](Models::ItemEncryptedMetadata& metadata) {
        metadata.setHasAttemptedTextExtraction(hasAttemptedTextExtraction);
    });
}

}  // namespace quoril::ApplicationStore
