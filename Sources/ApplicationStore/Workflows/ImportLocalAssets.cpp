#include "ApplicationStore/Workflows/ImportLocalAssets.hpp"

#include "ApplicationStore/Commands/CommandSupport.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "Platform/Async/TaskGroup.hpp"

namespace quoril::ApplicationStore {

namespace {

Task<void> importOne(LocalAsset asset, Identifier spaceID, std::optional<Models::DayDate> day,
                     ImportClient::ImportClient importClient, std::function<void(Error)> onError) {
    std::exception_ptr failure;
    try {
        auto importing = importClient.importLocalAsset(asset, spaceID, day);
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) onError(AppError::importAssetError(asset.name(), Command::domainError(failure)));
}

struct ImportAll {
    const std::vector<LocalAsset>& assets;
    const Identifier& spaceID;
    const std::optional<Models::DayDate>& day;
    const ImportClient::ImportClient& importClient;
    const std::function<void(Error)>& onError;

    Task<void> operator()(TaskGroup<void>& group) const {
        for (const auto& asset : assets) group.addTask(importOne, asset, spaceID, day, importClient, onError);
        co_return;
    }
};

}  // namespace

Task<void> importLocalAssetsConcurrently(std::vector<LocalAsset> assets, Identifier spaceID,
                                         std::optional<Models::DayDate> day, ImportClient::ImportClient importClient,
                                         std::function<void(Error)> onError) {
    if (assets.empty()) co_return;
    ImportAll importAll{assets, spaceID, day, importClient, onError};
    auto importing = withTaskGroup<void>(importAll);
    co_await std::move(importing);
}

Task<void> importPrimariesThenChildren(std::vector<LocalAsset> assets, Identifier spaceID,
                                       std::optional<Models::DayDate> day, ImportClient::ImportClient importClient,
                                       std::function<void(Error)> onError) {
    std::vector<LocalAsset> primaries, children;
    for (auto& asset : assets) (asset.parentID() ? children : primaries).push_back(std::move(asset));
    auto importingPrimaries = importLocalAssetsConcurrently(std::move(primaries), spaceID, day, importClient, onError);
    co_await std::move(importingPrimaries);
    auto importingChildren =
        importLocalAssetsConcurrently(std::move(children), spaceID, std::nullopt, importClient, onError);
    co_await std::move(importingChildren);
}

}  // namespace quoril::ApplicationStore
