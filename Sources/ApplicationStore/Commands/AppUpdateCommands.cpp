#include "ApplicationStore/Commands/AppUpdateCommands.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"

#include <algorithm>

namespace quoril::ApplicationStore::Command {

Task<void> checkForAppUpdates(std::string bundleVersion, LocalEnvironment::SecureStore secureStore,
                              std::vector<AppUpdate> updates, Perform perform) {
    std::vector<std::string> presented;
    try {
        presented = secureStore.presentedWhatsNewVersions();
    } catch (...) {
        showError(perform, std::current_exception());
        co_return;
    }
    if (std::find(presented.begin(), presented.end(), bundleVersion) != presented.end()) co_return;
    auto update = AppUpdate::last(bundleVersion, updates);
    if (!update) co_return;
    Logs::makeLog("app-updates").info("show app updates modal", {logPublic("version", update->version)});
    Command::perform(perform, iOSAppAction::ShowAppUpdatesModal{std::move(*update)});
}

Task<void> setAppUpdatePresented(AppUpdate update, LocalEnvironment::SecureStore secureStore, Perform perform) {
    try {
        secureStore.addPresentedWhatsNewVersion(update.version);
    } catch (...) {
        showError(perform, std::current_exception());
    }
    co_return;
}

}  // namespace quoril::ApplicationStore::Command
