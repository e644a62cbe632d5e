#include "ApplicationStore/Queries/StoreQueries.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Queries/QueryPolicies.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/SpaceTable.hpp"

#include <chrono>

namespace quoril::ApplicationStore {

namespace {

const Logger& queriesLog() {
    static const Logger log = Logs::makeLog("store-queries");
    return log;
}

}  // namespace

ProviderQueries providerQueries(const AppStore& app) {
    ProviderQueries::Sources sources;
    sources.account = app.currentAccount();
    if (auto device = app.currentDevice()) sources.currentDeviceID = device->id;
    sources.now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    sources.localModelNames = app.fileSystem().namesForLocalLLMs();
    sources.systemModelAvailable = Models::LocalFamily::systemModelAvailable();
    if (auto client = app.lmStudioClient(); client.models) sources.lmStudioModels = client.models();
    if (auto client = app.ollamaClient(); client.models) sources.ollamaModels = client.models();
    const auto running = app.runningState();
    sources.remembered = {running.defaultModelForNewBrainstorm(), running.lastSmartDocumentProvider(),
                          running.lastSearchProvider()};
    auto database = app.database();
    sources.space = [database](const Identifier& spaceID) {
        return Database::SpaceTable::getForID(spaceID, *database);
    };
    sources.devices = [database](const std::vector<Identifier>& ids) {
        return Database::DeviceTable::getForIDs(ids, *database);
    };
    return ProviderQueries(std::move(sources));
}

Task<void> refreshLMStudioModels(AppStore app) {
    try {
        auto client = app.lmStudioClient();
        if (client.refreshModels) co_await client.refreshModels();
    } catch (...) {
        // The client keeps whatever list it holds.
    }
}

Task<void> refreshOllamaModels(AppStore app) {
    try {
        auto client = app.ollamaClient();
        if (client.refreshModels) co_await client.refreshModels();
    } catch (...) {
        // The client keeps whatever list it holds.
    }
}

bool isErrorPresented(const AppStore& app) {
    const auto state = app.state();
    const auto* main = state ? state->iOSApp() : nullptr;
    return main && main->toast && std::holds_alternative<Toast::Kind::Error>(main->toast->kind.value());
}

bool isAccount(const AppStore& app) {
    return app.currentAccount().has_value();
}

std::optional<Models::MediaTimestamp> mediaTimestamp(const AppStore& app, const Models::Attachment& attachment) {
    auto device = app.currentDevice();
    if (!device) return std::nullopt;
    return attachment.encryptedMetadata.mediaTimestamp(device->id);
}

std::optional<Models::PageDestination> pageDestination(const AppStore& app, const Models::Attachment& attachment) {
    auto device = app.currentDevice();
    if (!device) return std::nullopt;
    return attachment.encryptedMetadata.pageDestination(device->id);
}

std::vector<Models::Device> devices(const AppStore& app, const std::vector<Identifier>& ids) {
    return QueryPolicies::orEmpty([&] { return Database::DeviceTable::getForIDs(ids, *app.database()); });
}

std::optional<Models::Attachment> defaultThumbnail(const AppStore& app, const Models::Attachment& attachment) {
    if (attachment.parentID) return std::nullopt;
    std::optional<Models::Attachment> thumbnail;
    try {
        thumbnail = Database::AttachmentTable::getThumbnailForAttachmentWithID(attachment.id, *app.database());
    } catch (...) {
        return std::nullopt;
    }
    if (!thumbnail || !thumbnail->isDefaultThumbnail()) return std::nullopt;
    return thumbnail;
}

bool canProcessAttachmentWithAI(const AppStore& app, const Models::Attachment& attachment) {
    return canProcessAttachmentWithAI(attachment,
                                      [&app](const Models::Attachment& held) { return defaultThumbnail(app, held); });
}

void handleAlertAction(const AppStore& app, const AlertAction& action) {
    app.perform(UIAction(iOSAppAction(iOSAppAction::DismissAlert{})));
    if (std::holds_alternative<AlertAction::Cancel>(action.value())) return;
    queriesLog().error("retry-smart-document-upload unavailable");
}

}  // namespace quoril::ApplicationStore
