#include "ApplicationStore/Reducers/Reducers.hpp"

#include "ApplicationStore/Reducers/AppReducer.hpp"

namespace quoril::ApplicationStore {

namespace {

using Progress = BrevantState::Progress;

// The share flow's progress after a share action; none keeps it.
std::optional<Progress> progressAfter(const BrevantAction& action) {
    return std::visit(
        [](const auto& share) -> std::optional<Progress> {
            using Case = std::decay_t<decltype(share)>;
            if constexpr (std::is_same_v<Case, BrevantAction::CouldNotImportExtensionItems> ||
                          std::is_same_v<Case, BrevantAction::CouldNotImportLocalAssets>)
                return Progress(Progress::Failed{share.error});
            else if constexpr (std::is_same_v<Case, BrevantAction::DidFinishImportingLocalAssets>)
                return Progress(Progress::FinishedImportLocalAssets{share.count});
            else if constexpr (std::is_same_v<Case, BrevantAction::DidSaveExtensionItems>)
                return Progress(Progress::PickingSpaceForAssets{share.assets});
            else if constexpr (std::is_same_v<Case, BrevantAction::SaveExtensionItems>)
                return Progress(Progress::ImportingExtensionItems{});
            else if constexpr (std::is_same_v<Case, BrevantAction::DidSaveExtensionItemsIntoSpace> ||
                               std::is_same_v<Case, BrevantAction::SaveExtensionItemsToSpace> ||
                               std::is_same_v<Case, BrevantAction::ImportAssets>)
                return Progress(Progress::ImportingAssets{});
            else if constexpr (std::is_same_v<Case, BrevantAction::CancelImport>)
                return Progress(Progress::Cancelled{});
            else
                return std::nullopt;  // shutDown
        },
        action.value());
}

}  // namespace

void reduceAppState(UIState& state, const UIAction& action) noexcept {
    auto* app = std::get_if<iOSAppState>(&state.value());
    if (!app) return;
    if (const auto* appAction = std::get_if<iOSAppAction>(&action)) {
        reduce(*app, *appAction);
        return;
    }
    ++app->changeCount;
    logReduction([&action] { return description(action); }, [app] { return app->description(); });
}

void reduceBrevantState(UIState& state, const UIAction& action) noexcept {
    auto* share = std::get_if<BrevantState>(&state.value());
    if (!share) return;
    if (const auto* shareAction = std::get_if<BrevantAction>(&action)) {
        if (auto progress = progressAfter(*shareAction)) share->progress = std::move(*progress);
    }
    ++share->changeCount;
    logReduction([&action] { return description(action); }, [share] { return share->description(); });
}

void reduceNothing(UIState&, const UIAction&) noexcept {}

}  // namespace quoril::ApplicationStore
