#pragma once

#include "FileSystem/FileSystem.hpp"
#include "LocalEnvironment/Bundle.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "LocalEnvironment/SettingsStore.hpp"
#include "Platform/Error/Error.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::LocalEnvironment {

// What a process knows about itself: its bundle's identifiers, the container all processes share, the
// secure store and the build's settings. Built once at start; every provider answers the same value and
// may be called from any thread.
struct LocalEnvironment {
    class LoadingError;

    std::function<std::string()> applicationGroupIdentifier;
    std::function<std::optional<std::string>()> backgroundDeleteProcessedActivitiesTaskIdentifier;
    std::function<std::optional<std::string>()> backgroundSearchIndexTaskIdentifier;
    std::function<std::optional<std::string>()> backgroundTextExtractionTaskIdentifier;
    std::function<std::string()> backgroundURLSessionIdentifier;
    std::function<std::string()> bundleIdentifier;
    std::function<std::string()> bundleVersion;
    std::function<std::string()> pellinorBundleIdentifier;
    std::function<std::string()> brevantBundleIdentifier;
    std::function<bool()> isRunningInGitHubActions;
    std::function<FileSystem()> fileSystem;
    std::function<SecureStore()> secureStore;
    std::function<SettingsStore()> settingsStore;

    // The container of an application group, or nothing when the process has none for that group.
    using ContainerLocator = std::function<std::optional<std::filesystem::path>(std::string_view groupIdentifier)>;

    // From the registered main bundle and the shared XDG container. Throws LoadingError.
    static LocalEnvironment production();
    static LocalEnvironment production(const Bundle& bundle, const ContainerLocator& containerFor,
                                       const KeychainBackend& keychainBackend = KeychainBackend::secretService());
};

class LocalEnvironment::LoadingError : public Error {
public:
    enum class Case {
        couldNotLocateGroupContainer,
        missingApplicationGroupIdentifier,
        missingBackgroundURLSessionIdentifier,
        missingMainBundleIdentifier,
        missingBundleVersion,
        missingPellinorBundleIdentifier,
        missingBrevantBundleIdentifier,
    };

    explicit LoadingError(Case errorCase);
    Case errorCase() const noexcept { return errorCase_; }

private:
    Case errorCase_;
};

}  // namespace quoril::LocalEnvironment
