// The operations that bring local assets into a space.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/ImportLocalAssetsCommands.hpp"
#include "ApplicationStore/Commands/StatusItemImport.hpp"

namespace quoril::ApplicationStore {

namespace {

// The theme of every space made for an import.
Models::Space::Theme importedSpaceTheme() {
    return Models::Space::Theme::v1(Models::Space::Theme::V1::darkBlue);
}

// Waits for the import without handing the caller's cancellation on to it.
Task<void> awaitImport(TaskHandle<void> import) {
    auto ended = import.value();
    co_await std::move(ended);
}

}  // namespace

void AppStore::importLocalAssetsFromIOSSpacePicker(const std::vector<LocalAsset>& assets, const Identifier& spaceID,
                                                   const std::optional<Models::DayDate>& day) const {
    Command::importLocalAssetsFromIOSSpacePicker(assets, spaceID, day, authentication(), application(), database(),
                                                 importClient(), previewCache(), boundPerform());
}

Task<void> AppStore::importLocalAssetsFromBrainstormWindow(const std::vector<LocalAsset>& assets,
                                                           const Identifier& intoBrainstormWithID,
                                                           const std::optional<Models::DayDate>& day) const {
    // The command runs its import in a task of its own, started when this is awaited.
    return Command::importLocalAssetsFromBrainstormWindow(assets, intoBrainstormWithID, day, authentication(),
                                                          application(), database(), importClient(), previewCache(),
                                                          boundPerform());
}

Task<void> AppStore::importLocalAssetsFromSmartDocumentEditor(const std::vector<LocalAsset>& assets,
                                                              const Identifier& intoSpaceWithID,
                                                              const std::optional<Models::DayDate>& day) const {
    auto import = Command::importPrimaryLocalAssets(assets, intoSpaceWithID, day, application(), database(),
                                                    importClient(), previewCache(), boundPerform());
    return awaitImport(std::move(import));
}

void AppStore::importURLsFromStatusItemController(const std::vector<URL>& urls,
                                                  const std::optional<Identifier>& spaceID,
                                                  const std::optional<Models::DayDate>& day) const {
    Command::importURLsFromStatusItemController(urls, spaceID, day, application(), database(), fileSystem(),
                                                importClient(), previewCache(), boundPerform());
}

void AppStore::createSpaceAndImportLocalAssetsFromBrevant(const std::vector<LocalAsset>& assets,
                                                          const std::string& name,
                                                          const std::optional<Models::DayDate>& day) const {
    Command::createSpaceAndImportLocalAssetsFromBrevant(assets, name, importedSpaceTheme(), day, application(),
                                                        authentication(), database(), boundPerform());
}

void AppStore::createSpaceAndImportLocalAssetsFromIOSSpacePicker(const std::vector<LocalAsset>& assets,
                                                                 const std::string& name,
                                                                 const std::optional<Models::DayDate>& day) const {
    Command::createSpaceAndImportLocalAssetsFromIOSSpacePicker(assets, name, importedSpaceTheme(), day, application(),
                                                               authentication(), database(), importClient(),
                                                               boundPerform());
}

}  // namespace quoril::ApplicationStore
