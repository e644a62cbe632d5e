#pragma once

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Helpers/AppUpdate.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/Task.hpp"

#include <string>
#include <vector>

namespace quoril::ApplicationStore {

namespace Command {

// Asks for the what's-new window once per installed version that has notes.
Task<void> checkForAppUpdates(std::string bundleVersion, LocalEnvironment::SecureStore secureStore,
                              std::vector<AppUpdate> updates, Perform perform);
// Records that the version's notes were shown.
Task<void> setAppUpdatePresented(AppUpdate update, LocalEnvironment::SecureStore secureStore, Perform perform);

}  // namespace Command

}  // namespace quoril::ApplicationStore
