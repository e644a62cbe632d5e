#pragma once

#include "ApplicationStore/RunningState/MacAppState.hpp"

namespace quoril::ApplicationStore {

// The touch layout's own state that outlives a launch, stored as JSON in the "ios" column of the
// application-state row, with the same two generations of keys as the desktop state.
struct iOSRunningAppState {
    using Provider = Models::SmartDocument::Provider;

    std::int64_t version = 1;
    std::optional<Provider> defaultModelForNewBrainstorm;
    bool isInitialSyncCompleted = false;
    std::optional<Provider> lastSearchProvider;
    std::optional<Provider> lastSmartDocumentProvider;

    void setDefaultModelForNewBrainstorm(std::optional<Provider> provider) {
        defaultModelForNewBrainstorm = std::move(provider);
    }
    void setLastSearchProvider(std::optional<Provider> provider) { lastSearchProvider = std::move(provider); }
    void setLastSmartDocumentProvider(std::optional<Provider> provider) {
        lastSmartDocumentProvider = std::move(provider);
    }
    void setInitialSyncCompleted(bool completed) { isInitialSyncCompleted = completed; }

    JSON toJSON() const;
    // As MacAppState::fromJSON: only a value that is no object or lacks an integer "version" throws.
    static iOSRunningAppState fromJSON(const JSON& value, UnreadableMembers& unreadable);
    static iOSRunningAppState fromJSON(const JSON& value);

    friend bool operator==(const iOSRunningAppState&, const iOSRunningAppState&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::ApplicationStore
