#include "ApplicationStore/Workflows/UpdateSpaceWorkflow.hpp"

#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"

namespace quoril::ApplicationStore {

using Models::OutgoingTimelineActivity;
using Error = UpdateSpaceWorkflowError;

std::string_view UpdateSpaceWorkflowErrorTraits::caseName(Case errorCase) noexcept {
    return errorCase == Case::missingSpaceKeyPair ? "missingSpaceKeyPair" : "missingDependencies";
}

namespace {

Task<void> inTransaction(std::shared_ptr<Database::Database> database, Identifier id, std::int64_t uiVersion,
                         std::function<void(Models::Space&)> change) {
    auto body = [id, uiVersion, change](SQLite::DatabaseProtocol& transaction) {
        UpdateSpaceWorkflow::applyUpdate(transaction, id, change, uiVersion);
    };
    auto running = database->inTransactionAsync(std::move(body));
    co_await std::move(running);
}

}  // namespace

Task<void> UpdateSpaceWorkflow::update(bool isLocked, std::int64_t uiVersion, Identifier id,
                                       std::shared_ptr<Database::Database> database) {
    return inTransaction(std::move(database), id, uiVersion,
                         [isLocked](Models::Space& space) { space.metadata.setIsLocked(isLocked); });
}

Task<void> UpdateSpaceWorkflow::update(std::string name, std::int64_t uiVersion, Identifier id,
                                       std::shared_ptr<Database::Database> database) {
    return inTransaction(std::move(database), id, uiVersion,
                         [name = std::move(name)](Models::Space& space) { space.name = name; });
}

Task<void> UpdateSpaceWorkflow::update(Models::SpaceEncryptedMetadata encryptedMetadata, std::int64_t uiVersion,
                                       Identifier id, std::shared_ptr<Database::Database> database) {
    return inTransaction(
        std::move(database), id, uiVersion,
        [metadata = std::move(encryptedMetadata)](Models::Space& space) { space.encryptedMetadata = metadata; });
}

Task<void> UpdateSpaceWorkflow::update(Models::Space::Theme theme, std::int64_t uiVersion, Identifier id,
                                       std::shared_ptr<Database::Database> database) {
    return inTransaction(std::move(database), id, uiVersion, [theme](Models::Space& space) { space.theme = theme; });
}

bool UpdateSpaceWorkflow::applyUpdate(SQLite::DatabaseProtocol& transaction, const Identifier& id,
                                      const std::function<void(Models::Space&)>& change, std::int64_t uiVersion) {
    const auto stored = Database::SpaceTable::getForID(id, transaction);
    if (!stored) throw Error(Error::Case::missingDependencies);
    const auto timeline = Database::TimelineTable::getForSpaceID(id, transaction);
    if (!timeline) throw Error(Error::Case::missingDependencies);

    auto changed = *stored;
    change(changed);
    const bool nameChanged = changed.name != stored->name;
    const bool metadataChanged = changed.metadata.toJSON() != stored->metadata.toJSON();
    const bool encryptedChanged = changed.encryptedMetadata.toJSON() != stored->encryptedMetadata.toJSON();
    const bool backgroundChanged = changed.background != stored->background;
    const bool themeChanged = changed.theme != stored->theme;
    if (!nameChanged && !metadataChanged && !encryptedChanged && !backgroundChanged && !themeChanged) {
        if (stored->uiVersion < uiVersion) Database::SpaceTable::updateUIVersion(uiVersion, id, transaction);
        return false;
    }

    std::optional<Data> sealedMetadata;
    if (encryptedChanged) {
        const auto target = Workflow::targetKeyPair(id, transaction);
        if (!target) throw Error(Error::Case::missingSpaceKeyPair);
        sealedMetadata = Workflow::sealedMetadata(changed.encryptedMetadata, target->publicKey);
    }
    OutgoingTimelineActivity::UpdateSpace payload{.id = id,
                                                  .generation = changed.generation,
                                                  .name = changed.name,
                                                  .theme = changed.theme,
                                                  .metadata = changed.metadata,
                                                  .encryptedMetadata = std::move(sealedMetadata)};
    Database::OutgoingActivityTable::insertAndCompact(
        Models::OutgoingActivity(OutgoingTimelineActivity(Workflow::newIdentifier(), timeline->id,
                                                          OutgoingTimelineActivity::Type{std::move(payload)}, 0, false,
                                                          Workflow::now())),
        transaction);

    if (nameChanged) Database::SpaceTable::updateName(changed.name, uiVersion, id, transaction);
    if (metadataChanged) Database::SpaceTable::updateMetadata(changed.metadata, uiVersion, id, transaction);
    if (encryptedChanged)
        Database::SpaceTable::updateEncryptedMetadata(changed.encryptedMetadata, uiVersion, id, transaction);
    // The chosen theme is the user's at once, not only after the server's echo.
    if (backgroundChanged || themeChanged)
        Database::SpaceTable::updateBackground(
            changed.background, themeChanged ? std::optional(changed.theme) : std::nullopt, uiVersion, id, transaction);
    return true;
}

}  // namespace quoril::ApplicationStore
