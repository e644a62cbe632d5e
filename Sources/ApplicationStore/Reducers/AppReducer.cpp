#include "ApplicationStore/Reducers/AppReducer.hpp"

#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Reducers/Rows.hpp"

namespace quoril::ApplicationStore {

namespace {

using Kind = iOSAppAction::Kind;

// The one dispatch over every case: a new case fails the build here until it is given its rows.
bool transition(iOSAppState& state, const iOSAppAction& action) {
    switch (action.kind()) {
        case Kind::selectSpace:
        case Kind::deselectSpace:
        case Kind::selectDaySpace:
        case Kind::didScrollToDay:
        case Kind::didUpdateToday:
        case Kind::dismissSpaceItemsView:
        case Kind::didDismissSpaceItemsView:
        case Kind::dismissDaysItemsView:
        case Kind::didDismissDaysItemsView:
        case Kind::showItemFullScreen:
        case Kind::dismissItemsFullScreenView:
        case Kind::didDismissItemsFullScreenView:
        case Kind::deselectItem:
        case Kind::showSearchScreen:
        case Kind::dismissSearchScreen:
        case Kind::willChangeSizeClass:
        case Kind::didChangeSizeClass:
        case Kind::didStartItemsEditingMode:
        case Kind::didCancelItemsEditingMode:
        case Kind::activateNextConversationTextInput:
        case Kind::didActivateConversationTextInput:
        case Kind::leaveSpace:
        case Kind::didRemoveSpace:
        case Kind::didStartImportingLocalAssets:
        case Kind::didCancelImportingLocalAssets: return Rows::navigationRow(state, action);
        case Kind::showAddModal:
        case Kind::dismissAddModal:
        case Kind::showAddLinkModal:
        case Kind::dismissAddLinkModal:
        case Kind::showCreateNoteModal:
        case Kind::dismissCreateNoteModal:
        case Kind::showCreateSpaceModal:
        case Kind::dismissCreateSpaceModal:
        case Kind::showDatePickerModal:
        case Kind::dismissDatePickerModal:
        case Kind::showSpaceActionPicker:
        case Kind::dismissSpaceActionPicker:
        case Kind::dismissSpacePickerModal:
        case Kind::showNotificationsSheet:
        case Kind::dismissNotificationsSheet:
        case Kind::showRatePromptModal:
        case Kind::didDismissRatingPromptModal:
        case Kind::showSignOutConfirmationModal:
        case Kind::didDismissSignOutConfirmationModal:
        case Kind::showThemePickerModal:
        case Kind::dismissThemePickerModal:
        case Kind::didDismissThemePickerModal:
        case Kind::showItemDetailsModal:
        case Kind::dismissItemDetailsModal:
        case Kind::showEditNoteModal:
        case Kind::dismissEditNoteModal:
        case Kind::showEditLinkedItemsModal:
        case Kind::dismissEditLinkedItemsModal:
        case Kind::showConversationModal:
        case Kind::dismissConversationModal:
        case Kind::showSmartDocumentModal:
        case Kind::dismissSmartDocumentModal:
        case Kind::showConversationSpacePicker:
        case Kind::dismissConversationSpacePicker:
        case Kind::showSmartDocumentSpacePicker:
        case Kind::dismissSmartDocumentSpacePicker:
        case Kind::showSmartIntegrationSetUpModal:
        case Kind::dismissSmartIntegrationSetUpModal:
        case Kind::showConnectIntegrationModal:
        case Kind::didDismissConnectIntegrationModal:
        case Kind::showAddToContactsModal:
        case Kind::dismissAddToContactsModal:
        case Kind::didDismissAddToContactsModal:
        case Kind::showAddDeviceToSpacePicker:
        case Kind::cancelAddingDeviceFromURL:
        case Kind::showCopyItemsToSpacePicker:
        case Kind::dismissCopyItemsToSpacePicker:
        case Kind::didDismissCopyItemsToSpacePicker:
        case Kind::showMoveItemsToSpacePicker:
        case Kind::dismissMoveItemsToSpacePicker:
        case Kind::didDismissMoveItemsToSpacePicker:
        case Kind::showImportLocalAssetsSpacePicker:
        case Kind::didCreateItemsToShare:
        case Kind::didDismissItemsShareSheet:
        case Kind::shareFile:
        case Kind::didDismissShareFileSheet:
        case Kind::showShareSpaceModal:
        case Kind::dismissShareSpaceModal:
        case Kind::didDismissShareSpaceModal:
        case Kind::showPermissionsAlertsBeforeVoiceRecording:
        case Kind::showAppUpdatesModal:
        case Kind::dismissAppUpdatesModal:
        case Kind::didDismissAppUpdatesModal:
        case Kind::showAuthWithEmailModal:
        case Kind::dismissAuthWithEmailModal:
        case Kind::dismissEnterAccountKeyModal:
        case Kind::dismissSaveAccountKeyModal:
        case Kind::dismissModal:
        case Kind::didCreateNewAccount:
        case Kind::didSendCodeToEmail:
        case Kind::promptUserToEnterFullName:
        case Kind::promptUserToEnterAccountKey:
        case Kind::didFinishAccountSetup:
        case Kind::didLoadUser:
        case Kind::promptUserToAuthenticate:
        case Kind::startSigningOut:
        case Kind::signOut: return Rows::modalRow(state, action);
        case Kind::showSettingsSheet:
        case Kind::dismissSettingsSheet:
        case Kind::didDismissSettingsSheet:
        case Kind::resetSettingsState:
        case Kind::showAccountOptionsModal:
        case Kind::dismissAccountOptionsModal:
        case Kind::didDismissAccountOptionsModal:
        case Kind::showManageStorageModal:
        case Kind::dismissManageStorageModal:
        case Kind::didDismissManageStorageModal:
        case Kind::showShowAccountKeyModal:
        case Kind::dismissShowAccountKeyModal:
        case Kind::didDismissShowAccountKeyModal:
        case Kind::showAvatarEditingModal:
        case Kind::dismissAvatarEditingModal:
        case Kind::didDismissAvatarEditingModal:
        case Kind::showKeyboardShortcutsModal:
        case Kind::dismissKeyboardShortcutsModal:
        case Kind::showWhatIsNewModal:
        case Kind::dismissWhatIsNewModal:
        case Kind::didDismissWhatIsNewModal:
        case Kind::showIntegrationsModal:
        case Kind::dismissIntegrationsModal:
        case Kind::didDismissIntegrationsModal:
        case Kind::didDismissIntegrationModal:
        case Kind::showIntegrationModal:
        case Kind::dismissIntegrationModal:
        case Kind::showAppIconModal:
        case Kind::dismissAppIconModal:
        case Kind::didDismissAppIconModal:
        case Kind::showRoutinesModal:
        case Kind::dismissRoutinesModal:
        case Kind::showRoutineDetailModal:
        case Kind::dismissRoutineDetailModal:
        case Kind::showCustomSystemPromptView:
        case Kind::dismissCustomSystemPrompt:
        case Kind::showDefaultModelSelectionView:
        case Kind::dismissDefaultModelSelection:
        case Kind::showAISharingSelectionView:
        case Kind::dismissAISharingSelection:
        case Kind::showCalendarAccessModal:
        case Kind::dismissCalendarAccessModal:
        case Kind::didDismissCalendarAccessModal:
        case Kind::showFileAccessModal:
        case Kind::dismissFileAccessModal:
        case Kind::didDismissFileAccessModal:
        case Kind::showSpaceMacAccessModal:
        case Kind::dismissSpaceMacAccessModal:
        case Kind::showSpaceMacAccessDetail:
        case Kind::dismissSpaceMacAccessDetail: return Rows::settingsRow(state, action);
        case Kind::showAlert:
        case Kind::dismissAlert:
        case Kind::showError:
        case Kind::errorBeforeSavingFilesToSandbox:
        case Kind::showConfirmationMessage:
        case Kind::didHaveAIError:
        case Kind::dismissToast:
        case Kind::didStartInteractingWithToast:
        case Kind::didFinishInteractingWithToast:
        case Kind::reachabilityChanged:
        case Kind::didStartProcessingSmartDocument:
        case Kind::didFinishProcessingSmartDocument:
        case Kind::didStartDownloadingLocalModel:
        case Kind::updateDownloadLocalModelProgress:
        case Kind::didFinishDownloadingLocalModel:
        case Kind::didFailToDownloadLocalModel:
        case Kind::didStartVoiceRecording:
        case Kind::didStopVoiceRecording: return Rows::feedbackRow(state, action);
        case Kind::didFailToUploadToMissingSpace:
        case Kind::didRenameSpace:
        case Kind::downloadAttachment:
        case Kind::generatedThumbnailAssets:
        case Kind::handleBackgroundURLSession:
        case Kind::joinTimelineViaLink:
        case Kind::shareCurrentDevice:
        case Kind::shareSpace:
        case Kind::startDownload:
        case Kind::startImportingLocalAssets:
        case Kind::startReimportingFileAttachments:
        case Kind::startSmartDocumentUpload:
        case Kind::startUpload:
        case Kind::didReceiveSmartDocumentStreamChunk: return true;  // for the side effects only: no field changes
    }
    return true;
}

}  // namespace

bool reduce(iOSAppState& state, const iOSAppAction& action) noexcept {
    if (!transition(state, action)) return false;
    ++state.changeCount;  // unsigned: wraps at 2^64
    logReduction([&action] { return action.description(); }, [&state] { return state.description(); });
    return true;
}

void logReduction(const std::function<std::string()>& actionText, const std::function<std::string()>& stateText) {
    if (!Logger::isDebugLogging()) return;
    Logs::state().debug("reducer:", {logPublic("action", actionText()), logPrivate("newState", stateText())});
}

}  // namespace quoril::ApplicationStore
