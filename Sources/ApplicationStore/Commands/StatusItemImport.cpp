#include "ApplicationStore/Commands/StatusItemImport.hpp"

#include "ApplicationClient/DayArithmetic.hpp"
#include "ApplicationStore/Commands/ImportLocalAssetsCommands.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "LocalAsset/URLImport.hpp"
#include "Localization/Localization.hpp"

#include <map>
#include <string>

namespace quoril::ApplicationStore::Command {

namespace {

constexpr std::string_view threadIdentifier = "status-item-import";

const Logger& statusItemLog() {
    static const Logger logger = Logs::makeLog("status-item-controller");
    return logger;
}

std::optional<Identifier> targetSpace(const std::optional<Identifier>& spaceID, Database::Database& database) {
    if (spaceID) return spaceID;
    try {
        if (auto accountSpace = Database::SpaceTable::getAccountSpace(database)) return accountSpace->id;
    } catch (...) {
        // Reported below as the missing space it amounts to.
    }
    return std::nullopt;
}

std::string notificationBody(const std::vector<LocalAsset>& assets) {
    if (assets.size() == 1) return assets.front().name();
    const auto further = std::to_string(assets.size() - 1);
    return Localization::localized("status_item_import_notification_multi_body_format",
                                   {assets.front().name(), further});
}

Task<void> importURLs(std::vector<URL> urls, std::optional<Identifier> spaceID, std::optional<Models::DayDate> day,
                      ApplicationClient::ApplicationClient application, std::shared_ptr<Database::Database> database,
                      FileSystem fileSystem, ImportClient::ImportClient importClient,
                      Previews::PreviewCache previewCache, Perform perform) {
    const auto urlsCount = static_cast<std::int64_t>(urls.size());
    auto converting = importAsync(std::move(urls), std::move(fileSystem));
    auto converted = co_await std::move(converting);
    for (const auto& [url, error] : converted.failures) {
        statusItemLog().error("could not import url",
                              {logPublic("url", url.absoluteString()), logPublic("error", errorDescription(error))});
    }
    if (converted.assets.empty()) {
        statusItemLog().error("no assets to import", {logPublic("urlsCount", urlsCount)});
        co_return;
    }

    const auto target = targetSpace(spaceID, *database);
    if (!target) {
        const auto error = std::make_exception_ptr(CocoaError::make(CocoaError::Code::fileNoSuchFile));
        statusItemLog().error("could not import local assets", {logPublic("error", errorDescription(error))});
        showError(perform, error);
        co_return;
    }
    const auto resolvedDay = day.value_or(ApplicationClient::today());

    const auto body = notificationBody(converted.assets);
    auto started = importPrimaryLocalAssets(std::move(converted.assets), *target, resolvedDay, application, database,
                                            std::move(importClient), std::move(previewCache), std::move(perform));
    auto importing = started.value();
    co_await std::move(importing);

    const std::string link = "quoril:///a/space/" + target->base64URLEncodedString();
    auto notifying =
        application.scheduleLocalNotification(Localization::localized("status_item_import_notification_title"), body,
                                              std::string(threadIdentifier), {{"item-url", link}});
    co_await std::move(notifying);
}

}  // namespace

TaskHandle<void> importURLsFromStatusItemController(std::vector<URL> urls, std::optional<Identifier> spaceID,
                                                    std::optional<Models::DayDate> day,
                                                    ApplicationClient::ApplicationClient application,
                                                    std::shared_ptr<Database::Database> database, FileSystem fileSystem,
                                                    ImportClient::ImportClient importClient,
                                                    Previews::PreviewCache previewCache, Perform perform) {
    return startDetachedTask(importURLs, std::move(urls), std::move(spaceID), std::move(day), std::move(application),
                             std::move(database), std::move(fileSystem), std::move(importClient),
                             std::move(previewCache), std::move(perform));
}

}  // namespace quoril::ApplicationStore::Command
