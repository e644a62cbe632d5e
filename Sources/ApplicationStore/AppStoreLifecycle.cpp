// The operations of the application delegate.
#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Commands/AppUpdateCommands.hpp"
#include "ApplicationStore/Commands/BackgroundScheduling.hpp"
#include "ApplicationStore/Commands/CrashReporting.hpp"
#include "ApplicationStore/Commands/ItemUpdateCommands.hpp"
#include "ApplicationStore/Commands/LifecycleCommands.hpp"

namespace quoril::ApplicationStore {

void AppStore::applicationDidLaunch() const {
    // Before anything else of the launch, so that a crash in it is reported under the key of the last run.
    Command::setUpCrashReporting(secureStore());
    start(CommandTaskKind::main,
          Command::applicationDidLaunch(application(), authentication(), database(), httpClient(), runningState(),
                                        settingsStore(), boundPerform()));
}

void AppStore::applicationWillResignActive() const {
    start(CommandTaskKind::main, Command::applicationWillResignActive(httpClient()));
}

void AppStore::applicationWillTerminate() const {
    start(CommandTaskKind::main, Command::applicationWillTerminate(httpClient()));
}

void AppStore::registerBackgroundTasks() const {
    backgroundTasks().registerForBackgroundTasks();
}

void AppStore::scheduleBackgroundTextExtraction() const {
    start(CommandTaskKind::pool, scheduleTextExtractionIfNeeded(database(), backgroundTasks()));
}

void AppStore::scheduleBackgroundSearchIndex() const {
    start(CommandTaskKind::pool, scheduleSearchIndexIfNeeded(database(), backgroundTasks()));
}

void AppStore::checkForAppUpdates() const {
    start(CommandTaskKind::pool,
          Command::checkForAppUpdates(bundleVersion(), secureStore(), AppUpdate::bundled(), boundPerform()));
}

void AppStore::setAppUpdatePresented(const AppUpdate& update) const {
    start(CommandTaskKind::pool, Command::setAppUpdatePresented(update, secureStore(), boundPerform()));
}

void AppStore::didAppear(const std::vector<Identifier>& itemIDs) const {
    start(CommandTaskKind::pool, Command::changingVisibility(itemIDs, focus(), true));
}

void AppStore::didDisappear(const std::vector<Identifier>& itemIDs) const {
    start(CommandTaskKind::pool, Command::changingVisibility(itemIDs, focus(), false));
}

}  // namespace quoril::ApplicationStore
