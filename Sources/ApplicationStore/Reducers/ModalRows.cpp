#include "ApplicationStore/Reducers/Rows.hpp"

// The modal rows, sign-in included.
namespace quoril::ApplicationStore::Rows {

bool modalRow(iOSAppState& state, const iOSAppAction& action) {
    switch (action.kind()) {
        // Sheets, pickers and modals.
        case Kind::showAddModal:
            if (action.get<A::ShowAddModal>().shouldReplacePresentedModal || !state.modal)
                setModal(state, Modal::AddModal{});
            break;
        case Kind::dismissAddModal: clearModalIf<Modal::AddModal>(state); break;
        case Kind::showAddLinkModal: setModal(state, Modal::AddLink{}); break;
        case Kind::dismissAddLinkModal: clearModalIf<Modal::AddLink>(state); break;
        case Kind::showCreateNoteModal: setModal(state, Modal::CreateNote{}); break;
        case Kind::dismissCreateNoteModal: clearModalIf<Modal::CreateNote>(state); break;
        case Kind::showCreateSpaceModal: setModal(state, Modal::CreateSpace{}); break;
        case Kind::dismissCreateSpaceModal: clearModalIf<Modal::CreateSpace>(state); break;
        case Kind::showDatePickerModal: setModal(state, Modal::DatePicker{}); break;
        case Kind::dismissDatePickerModal: clearModalIf<Modal::DatePicker>(state); break;
        case Kind::showSpaceActionPicker: setModal(state, Modal::SpaceActionPicker{}); break;
        case Kind::dismissSpaceActionPicker: clearModalIf<Modal::SpaceActionPicker>(state); break;
        case Kind::dismissSpacePickerModal: clearModalIf<Modal::SpacePicker>(state); break;
        case Kind::showNotificationsSheet:
            if (!state.modal && !state.settingsState) setModal(state, Modal::Notifications{});
            break;
        case Kind::dismissNotificationsSheet: clearModalIf<Modal::Notifications>(state); break;
        case Kind::showRatePromptModal: setModal(state, Modal::RatePromptModal{}); break;
        case Kind::didDismissRatingPromptModal: clearModalIf<Modal::RatePromptModal>(state); break;
        case Kind::showSignOutConfirmationModal: setModal(state, Modal::SignOutConfirmation{}); break;
        case Kind::didDismissSignOutConfirmationModal: clearModalIf<Modal::SignOutConfirmation>(state); break;
        case Kind::showThemePickerModal:
            setModal(state, Modal::ThemePicker{action.get<A::ShowThemePickerModal>().spaceID});
            break;
        case Kind::dismissThemePickerModal:
        case Kind::didDismissThemePickerModal: {
            const auto& spaceID = action.kind() == Kind::dismissThemePickerModal
                                      ? action.get<A::DismissThemePickerModal>().spaceID
                                      : action.get<A::DidDismissThemePickerModal>().spaceID;
            if (state.modal) {
                if (const auto* picker = (*state.modal)->as<Modal::ThemePicker>(); picker && picker->spaceID == spaceID)
                    closeModal(state);
            }
            break;
        }
        case Kind::showItemDetailsModal:
            setModal(state, Modal::ItemDetails{action.get<A::ShowItemDetailsModal>().itemID});
            break;
        case Kind::dismissItemDetailsModal: clearModalIf<Modal::ItemDetails>(state); break;
        case Kind::showEditNoteModal: setModal(state, openedModal(action.get<A::ShowEditNoteModal>())); break;
        case Kind::dismissEditNoteModal: clearModalIf<Modal::EditNote>(state); break;
        case Kind::showEditLinkedItemsModal:
            setModal(state, openedModal(action.get<A::ShowEditLinkedItemsModal>()));
            break;
        case Kind::dismissEditLinkedItemsModal: clearModalIf<Modal::EditLinkedItems>(state); break;
        case Kind::showConversationModal: setModal(state, openedModal(action.get<A::ShowConversationModal>())); break;
        case Kind::dismissConversationModal: clearModalIf<Modal::Conversation>(state); break;
        case Kind::showSmartDocumentModal: setModal(state, openedModal(action.get<A::ShowSmartDocumentModal>())); break;
        case Kind::dismissSmartDocumentModal:
            if (modalIs<Modal::SmartDocument>(state) || modalIs<Modal::Conversation>(state)) closeModal(state);
            break;
        case Kind::showConversationSpacePicker:
            setModal(state, openedModal(action.get<A::ShowConversationSpacePicker>()));
            break;
        case Kind::dismissConversationSpacePicker: clearModalIf<Modal::ConversationSpacePicker>(state); break;
        case Kind::showSmartDocumentSpacePicker:
            setModal(state, openedModal(action.get<A::ShowSmartDocumentSpacePicker>()));
            break;
        case Kind::dismissSmartDocumentSpacePicker:
            if (modalIs<Modal::SmartDocumentSpacePicker>(state) || modalIs<Modal::ConversationSpacePicker>(state))
                closeModal(state);
            break;
        case Kind::showSmartIntegrationSetUpModal:
            setModal(state, openedModal(action.get<A::ShowSmartIntegrationSetUpModal>()));
            break;
        case Kind::dismissSmartIntegrationSetUpModal: clearModalIf<Modal::SmartIntegrationSetUpModal>(state); break;
        case Kind::showConnectIntegrationModal:
            setModal(state, Modal::ConnectIntegration{action.get<A::ShowConnectIntegrationModal>().integration});
            break;
        case Kind::didDismissConnectIntegrationModal:
            if (state.modal) {
                const auto* connect = (*state.modal)->as<Modal::ConnectIntegration>();
                if (connect && connect->integration == action.get<A::DidDismissConnectIntegrationModal>().integration)
                    closeModal(state);
            }
            break;
        case Kind::showAddToContactsModal: setModal(state, openedModal(action.get<A::ShowAddToContactsModal>())); break;
        case Kind::dismissAddToContactsModal:
        case Kind::didDismissAddToContactsModal: clearModalIf<Modal::AddToContacts>(state); break;
        case Kind::showAddDeviceToSpacePicker:
            setModal(state, openedModal(action.get<A::ShowAddDeviceToSpacePicker>()));
            break;
        case Kind::cancelAddingDeviceFromURL: clearModalIf<Modal::AddDeviceToSpace>(state); break;
        case Kind::showCopyItemsToSpacePicker:
            setModal(state, openedModal(action.get<A::ShowCopyItemsToSpacePicker>()));
            break;
        case Kind::dismissCopyItemsToSpacePicker:
        case Kind::didDismissCopyItemsToSpacePicker: closePickerLeavingEditing<Modal::CopyItemsToSpace>(state); break;
        case Kind::showMoveItemsToSpacePicker:
            setModal(state, openedModal(action.get<A::ShowMoveItemsToSpacePicker>()));
            break;
        case Kind::dismissMoveItemsToSpacePicker:
        case Kind::didDismissMoveItemsToSpacePicker: closePickerLeavingEditing<Modal::MoveItemsToSpace>(state); break;
        case Kind::showImportLocalAssetsSpacePicker: {
            const auto& assets = action.get<A::ShowImportLocalAssetsSpacePicker>().assets;
            if (assets.empty() || state.spacePath) break;
            appendPendingAssets(state, assets);
            setModal(state, Modal::SpacePicker{});
            break;
        }
        case Kind::didCreateItemsToShare: setModal(state, openedModal(action.get<A::DidCreateItemsToShare>())); break;
        case Kind::didDismissItemsShareSheet:
            if (!modalIs<Modal::ItemsShareSheet>(state)) break;
            closeModal(state);
            if (action.get<A::DidDismissItemsShareSheet>().isCompleted && state.spacePath)
                setEditing(state, *state.spacePath, false);
            break;
        case Kind::shareFile: setModal(state, openedModal(action.get<A::ShareFile>())); break;
        case Kind::didDismissShareFileSheet: clearModalIf<Modal::ShareFile>(state); break;
        case Kind::showShareSpaceModal: setModal(state, openedModal(action.get<A::ShowShareSpaceModal>())); break;
        case Kind::dismissShareSpaceModal:
        case Kind::didDismissShareSpaceModal: clearModalIf<Modal::ShareSpace>(state); break;
        case Kind::showPermissionsAlertsBeforeVoiceRecording:
            showPermissionsAlerts(state, action.get<A::ShowPermissionsAlertsBeforeVoiceRecording>());
            break;
        case Kind::showAppUpdatesModal:
            if (!state.modal && !state.settingsState)
                setModal(state, openedModal(action.get<A::ShowAppUpdatesModal>()));
            break;
        case Kind::dismissAppUpdatesModal:
        case Kind::didDismissAppUpdatesModal: clearModalIf<Modal::AppUpdateCase>(state); break;
        case Kind::showAuthWithEmailModal:
            setModal(state, Modal::AuthenticateWithEmail{{Modal::EmailAuthState::Email{}}});
            break;
        case Kind::dismissAuthWithEmailModal: clearModalIf<Modal::AuthenticateWithEmail>(state); break;
        case Kind::dismissEnterAccountKeyModal: clearModalIf<Modal::EnterAccountKey>(state); break;
        case Kind::dismissSaveAccountKeyModal: clearModalIf<Modal::SaveAccountKey>(state); break;
        case Kind::dismissModal: dismissModal(state); break;

        // Account and sign-in.
        case Kind::didCreateNewAccount: setModal(state, openedModal(action.get<A::DidCreateNewAccount>())); break;
        case Kind::didSendCodeToEmail: setModal(state, openedModal(action.get<A::DidSendCodeToEmail>())); break;
        case Kind::promptUserToEnterFullName:
            setModal(state, openedModal(action.get<A::PromptUserToEnterFullName>()));
            break;
        case Kind::promptUserToEnterAccountKey:
            setModal(state, openedModal(action.get<A::PromptUserToEnterAccountKey>()));
            break;
        case Kind::didFinishAccountSetup:
            state.authentication = signedIn(action.get<A::DidFinishAccountSetup>());
            break;
        case Kind::didLoadUser:
            state.authentication = signedIn(action.get<A::DidLoadUser>());
            clearModalIf<Modal::EnterAccountKey>(state);
            clearModalIf<Modal::AuthenticateWithEmail>(state);
            break;
        case Kind::promptUserToAuthenticate:
            state.spacePath.reset();
            state.isShowingSearchAtRoot = false;
            state.authentication = iOSAppState::Authentication::Unauthenticated{};
            break;
        case Kind::startSigningOut: state.isSigningOut = true; break;
        case Kind::signOut:
            state.isSigningOut = false;
            state.settingsState.reset();
            state.spacePath.reset();
            closeModal(state);
            state.authentication = iOSAppState::Authentication::Unauthenticated{};
            break;

        default: break;
    }
    return true;
}

}  // namespace quoril::ApplicationStore::Rows
