#include "LocalEnvironment/LocalEnvironment.hpp"

#include "Platform/Container/AppGroupContainer.hpp"

namespace quoril::LocalEnvironment {

namespace {

using Case = LocalEnvironment::LoadingError::Case;

const char* loadingCaseName(Case errorCase) {
    switch (errorCase) {
        case Case::couldNotLocateGroupContainer: return "couldNotLocateGroupContainer";
        case Case::missingApplicationGroupIdentifier: return "missingApplicationGroupIdentifier";
        case Case::missingBackgroundURLSessionIdentifier: return "missingBackgroundURLSessionIdentifier";
        case Case::missingMainBundleIdentifier: return "missingMainBundleIdentifier";
        case Case::missingBundleVersion: return "missingBundleVersion";
        case Case::missingPellinorBundleIdentifier: return "missingPellinorBundleIdentifier";
        case Case::missingBrevantBundleIdentifier: return "missingBrevantBundleIdentifier";
    }
    return "unknown";
}

std::string required(const Bundle& bundle, std::string_view key, Case missing) {
    auto value = bundle.text(key);
    if (!value) throw LocalEnvironment::LoadingError(missing);
    return *value;
}

template <typename Value>
std::function<Value()> constant(Value value) {
    return [value = std::move(value)] { return value; };
}

// A process has a container only for the group it was built for, as with an entitlement.
std::optional<std::filesystem::path> sharedContainer(std::string_view groupIdentifier) {
    if (groupIdentifier != appGroupIdentifier()) return std::nullopt;
    try {
        return appGroupContainerDirectory();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

LocalEnvironment::LoadingError::LoadingError(Case errorCase)
    : Error("LocalEnvironment.LoadingError", static_cast<std::int64_t>(errorCase), loadingCaseName(errorCase)),
      errorCase_(errorCase) {}

LocalEnvironment LocalEnvironment::production() {
    return production(Bundle::main(), sharedContainer);
}

LocalEnvironment LocalEnvironment::production(const Bundle& bundle, const ContainerLocator& containerFor,
                                              const KeychainBackend& keychainBackend) {
    auto bundleIdentifier = bundle.bundleIdentifier();
    if (!bundleIdentifier) throw LoadingError(Case::missingMainBundleIdentifier);
    auto bundleVersion = required(bundle, "CFBundleShortVersionString", Case::missingBundleVersion);
    auto pellinor = required(bundle, "app.velmora.pellinor-bundle-identifier", Case::missingPellinorBundleIdentifier);
    auto brevant = required(bundle, "app.velmora.brevant-bundle-identifier", Case::missingBrevantBundleIdentifier);
    auto group = required(bundle, "app.velmora.app-group-identifier", Case::missingApplicationGroupIdentifier);
    auto urlSession = required(bundle, "app.velmora.background-url-session-identifier",
                               Case::missingBackgroundURLSessionIdentifier);
    auto container = containerFor(group);
    if (!container) throw LoadingError(Case::couldNotLocateGroupContainer);

    LocalEnvironment environment;
    environment.applicationGroupIdentifier = constant(group);
    environment.backgroundDeleteProcessedActivitiesTaskIdentifier =
        constant(bundle.text("app.velmora.delete-processed-activities-background-task-identifier"));
    environment.backgroundSearchIndexTaskIdentifier =
        constant(bundle.text("app.velmora.search-index-background-task-identifier"));
    environment.backgroundTextExtractionTaskIdentifier =
        constant(bundle.text("app.velmora.text-extraction-background-task-identifier"));
    environment.backgroundURLSessionIdentifier = constant(urlSession);
    environment.bundleIdentifier = constant(*bundleIdentifier);
    environment.bundleVersion = constant(bundleVersion);
    environment.pellinorBundleIdentifier = constant(pellinor);
    environment.brevantBundleIdentifier = constant(brevant);
    environment.isRunningInGitHubActions = constant(false);
    environment.fileSystem = constant(FileSystem(*container));
    environment.secureStore = constant(SecureStore::keychain("app.velmora.shared", group, keychainBackend));
    environment.settingsStore = constant(SettingsStore::production());
    return environment;
}

}  // namespace quoril::LocalEnvironment
