#include "ApplicationStore/Reducers/Rows.hpp"

// The space path, full-screen views, search, editing and size-class rows.
namespace quoril::ApplicationStore::Rows {

bool navigationRow(iOSAppState& state, const iOSAppAction& action) {
    switch (action.kind()) {
        // Navigation.
        case Kind::selectSpace:
            openPath(state, SpacePath(SpacePath::SpaceCase{action.get<A::SelectSpace>().spaceID, std::nullopt}));
            break;
        case Kind::deselectSpace: closePathOfSpace(state, action.get<A::DeselectSpace>().spaceID); break;
        case Kind::selectDaySpace: {
            const auto& daySpace = action.get<A::SelectDaySpace>().daySpace;
            openPath(state, daySpace ? std::optional<SpacePath>(SpacePath::DaySpaceCase{*daySpace, std::nullopt})
                                     : std::nullopt);
            break;
        }
        case Kind::didScrollToDay: didScrollToDay(state, action.get<A::DidScrollToDay>().day); break;
        case Kind::didUpdateToday: state.today = action.get<A::DidUpdateToday>().day; break;
        case Kind::dismissSpaceItemsView:
            closePathOfKind(state, action.get<A::DismissSpaceItemsView>().spaceID, false);
            break;
        case Kind::didDismissSpaceItemsView:
            closePathOfKind(state, action.get<A::DidDismissSpaceItemsView>().spaceID, false);
            break;
        case Kind::dismissDaysItemsView:
            closePathOfKind(state, action.get<A::DismissDaysItemsView>().spaceID, true);
            break;
        case Kind::didDismissDaysItemsView:
            closePathOfKind(state, action.get<A::DidDismissDaysItemsView>().spaceID, true);
            break;
        case Kind::showItemFullScreen: showItemFullScreen(state, action.get<A::ShowItemFullScreen>()); break;
        case Kind::dismissItemsFullScreenView:
            dismissItemsFullScreenView(state, action.get<A::DismissItemsFullScreenView>().spacePath);
            break;
        case Kind::didDismissItemsFullScreenView:
            didDismissItemsFullScreenView(state, action.get<A::DidDismissItemsFullScreenView>().spacePath);
            break;
        case Kind::deselectItem:
            if (shownItem(state.spacePath) == action.get<A::DeselectItem>().itemID)
                state.spacePath->setFullScreenView(std::nullopt);
            break;
        case Kind::showSearchScreen:
            state.modal.reset();
            if (state.spacePath)
                state.spacePath->setFullScreenView(SpacePath::Search{});
            else
                state.isShowingSearchAtRoot = true;
            break;
        case Kind::dismissSearchScreen:
            state.isShowingSearchAtRoot = false;
            if (state.spacePath && state.spacePath->fullScreenView() &&
                std::holds_alternative<SpacePath::Search>(*state.spacePath->fullScreenView()))
                state.spacePath->setFullScreenView(std::nullopt);
            break;
        case Kind::willChangeSizeClass: state.isItemsViewChangingHorizontalSizeClass = true; break;
        case Kind::didChangeSizeClass: state.isItemsViewChangingHorizontalSizeClass = false; break;
        case Kind::didStartItemsEditingMode:
            setEditing(state, action.get<A::DidStartItemsEditingMode>().spacePath, true);
            break;
        case Kind::didCancelItemsEditingMode:
            setEditing(state, action.get<A::DidCancelItemsEditingMode>().spacePath, false);
            break;
        case Kind::activateNextConversationTextInput:
            state.shouldActivateNextConversationTextInput =
                action.get<A::ActivateNextConversationTextInput>().shouldActivate;
            break;
        case Kind::didActivateConversationTextInput: state.shouldActivateNextConversationTextInput = false; break;

        // Spaces, imports, uploads and downloads.
        case Kind::leaveSpace: closePathOfSpace(state, action.get<A::LeaveSpace>().spaceID); break;
        case Kind::didRemoveSpace: closePathOfSpace(state, action.get<A::DidRemoveSpace>().spaceID); break;
        case Kind::didStartImportingLocalAssets:
            removeAssets(state, action.get<A::DidStartImportingLocalAssets>().assets);
            break;
        case Kind::didCancelImportingLocalAssets:
            removeAssets(state, action.get<A::DidCancelImportingLocalAssets>().assets);
            break;

        default: break;
    }
    return true;
}

}  // namespace quoril::ApplicationStore::Rows
