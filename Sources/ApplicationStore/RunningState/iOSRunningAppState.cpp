#include "ApplicationStore/RunningState/iOSRunningAppState.hpp"

#include "ApplicationStore/RunningState/StateReading.hpp"
#include "Models/Coding/Hashing.hpp"

namespace quoril::ApplicationStore {

using namespace StateReading;

JSON iOSRunningAppState::toJSON() const {
    JSON json = JSON::dictionary();
    json.set("version", version);
    if (defaultModelForNewBrainstorm)
        json.set("default_model_for_new_brainstorm", defaultModelForNewBrainstorm->toJSON());
    json.set("is_initial_sync_completed", isInitialSyncCompleted);
    if (lastSearchProvider) json.set("last_search_provider", lastSearchProvider->toJSON());
    if (lastSmartDocumentProvider) json.set("last_smart_document_provider", lastSmartDocumentProvider->toJSON());
    return json;
}

iOSRunningAppState iOSRunningAppState::fromJSON(const JSON& value, UnreadableMembers& unreadable) {
    object(value, "iOS running app state");
    iOSRunningAppState state;
    state.version = StateReading::version(value);
    state.defaultModelForNewBrainstorm = currentThenLegacy<Provider>(
        value, "default_model_for_new_brainstorm", "defaultModelForNewBrainstorm", provider, unreadable);
    state.isInitialSyncCompleted = flag(value, "is_initial_sync_completed", "isInitialSyncCompleted", unreadable);
    state.lastSearchProvider =
        currentThenLegacy<Provider>(value, "last_search_provider", "lastSearchProvider", provider, unreadable);
    state.lastSmartDocumentProvider = currentThenLegacy<Provider>(value, "last_smart_document_provider",
                                                                  "lastSmartDocumentProvider", provider, unreadable);
    return state;
}

iOSRunningAppState iOSRunningAppState::fromJSON(const JSON& value) {
    UnreadableMembers ignored;
    return fromJSON(value, ignored);
}

std::size_t iOSRunningAppState::hash() const noexcept {
    return Models::hashFields(version, defaultModelForNewBrainstorm, isInitialSyncCompleted, lastSearchProvider,
                              lastSmartDocumentProvider);
}

}  // namespace quoril::ApplicationStore
