#include "ApplicationStore/Actions/iOSAppActionCases.hpp"

#include "ApplicationStore/Errors/UserReadable.hpp"
#include "ApplicationStore/State/StateText.hpp"

#include <charconv>

namespace quoril::ApplicationStore {

namespace {

using Kind = iOSAppAction::Kind;

std::string withPayload(std::string_view name, const std::string& payload) {
    return std::string(name) + "(" + payload + ")";
}

// Share records by identifier: their links carry the link's key.
std::string itemIDs(const std::vector<ItemToShare>& items) {
    std::vector<Identifier> ids;
    ids.reserve(items.size());
    for (const auto& item : items) ids.push_back(item.id());
    return StateText::identifiers(ids);
}

// An e-mail record by its identifier: the address stays out of the log.
std::string emailText(const Models::Email& email) {
    return "Email(id: " + email.id.base64URLEncodedString() + ")";
}

std::string targetText(const VoiceRecording::Target& target) {
    if (const auto* document = std::get_if<VoiceRecording::Target::SmartDocument>(&target.value()))
        return "smartDocument(spaceID: " + document->spaceID.base64URLEncodedString() +
               ", day: " + document->day.stringValue() + ")";
    return "voiceNote";
}

// Domain and code only: an error's texts may hold user data.
std::string errorText(const std::exception_ptr& error) {
    const auto form = errorForm(error);
    return form.domain + " " + std::to_string(form.code);
}

std::string decimal(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Unicode scalar values: UTF-8 bytes that start a character.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

}  // namespace

void iOSAppAction::throwWrongCase() {
    throw std::logic_error("iOSAppAction: not the case asked for");
}

std::string_view iOSAppAction::name(Kind kind) noexcept {
    switch (kind) {
        case Kind::selectSpace: return SelectSpace::name;
        case Kind::deselectSpace: return DeselectSpace::name;
        case Kind::selectDaySpace: return SelectDaySpace::name;
        case Kind::didScrollToDay: return DidScrollToDay::name;
        case Kind::didUpdateToday: return DidUpdateToday::name;
        case Kind::dismissSpaceItemsView: return DismissSpaceItemsView::name;
        case Kind::didDismissSpaceItemsView: return DidDismissSpaceItemsView::name;
        case Kind::dismissDaysItemsView: return DismissDaysItemsView::name;
        case Kind::didDismissDaysItemsView: return DidDismissDaysItemsView::name;
        case Kind::showItemFullScreen: return ShowItemFullScreen::name;
        case Kind::dismissItemsFullScreenView: return DismissItemsFullScreenView::name;
        case Kind::didDismissItemsFullScreenView: return DidDismissItemsFullScreenView::name;
        case Kind::deselectItem: return DeselectItem::name;
        case Kind::showSearchScreen: return ShowSearchScreen::name;
        case Kind::dismissSearchScreen: return DismissSearchScreen::name;
        case Kind::willChangeSizeClass: return WillChangeSizeClass::name;
        case Kind::didChangeSizeClass: return DidChangeSizeClass::name;
        case Kind::didStartItemsEditingMode: return DidStartItemsEditingMode::name;
        case Kind::didCancelItemsEditingMode: return DidCancelItemsEditingMode::name;
        case Kind::activateNextConversationTextInput: return ActivateNextConversationTextInput::name;
        case Kind::didActivateConversationTextInput: return DidActivateConversationTextInput::name;
        case Kind::showAddModal: return ShowAddModal::name;
        case Kind::dismissAddModal: return DismissAddModal::name;
        case Kind::showAddLinkModal: return ShowAddLinkModal::name;
        case Kind::dismissAddLinkModal: return DismissAddLinkModal::name;
        case Kind::showCreateNoteModal: return ShowCreateNoteModal::name;
        case Kind::dismissCreateNoteModal: return DismissCreateNoteModal::name;
        case Kind::showCreateSpaceModal: return ShowCreateSpaceModal::name;
        case Kind::dismissCreateSpaceModal: return DismissCreateSpaceModal::name;
        case Kind::showDatePickerModal: return ShowDatePickerModal::name;
        case Kind::dismissDatePickerModal: return DismissDatePickerModal::name;
        case Kind::showSpaceActionPicker: return ShowSpaceActionPicker::name;
        case Kind::dismissSpaceActionPicker: return DismissSpaceActionPicker::name;
        case Kind::dismissSpacePickerModal: return DismissSpacePickerModal::name;
        case Kind::showNotificationsSheet: return ShowNotificationsSheet::name;
        case Kind::dismissNotificationsSheet: return DismissNotificationsSheet::name;
        case Kind::showRatePromptModal: return ShowRatePromptModal::name;
        case Kind::didDismissRatingPromptModal: return DidDismissRatingPromptModal::name;
        case Kind::showSignOutConfirmationModal: return ShowSignOutConfirmationModal::name;
        case Kind::didDismissSignOutConfirmationModal: return DidDismissSignOutConfirmationModal::name;
        case Kind::showThemePickerModal: return ShowThemePickerModal::name;
        case Kind::dismissThemePickerModal: return DismissThemePickerModal::name;
        case Kind::didDismissThemePickerModal: return DidDismissThemePickerModal::name;
        case Kind::showItemDetailsModal: return ShowItemDetailsModal::name;
        case Kind::dismissItemDetailsModal: return DismissItemDetailsModal::name;
        case Kind::showEditNoteModal: return ShowEditNoteModal::name;
        case Kind::dismissEditNoteModal: return DismissEditNoteModal::name;
        case Kind::showEditLinkedItemsModal: return ShowEditLinkedItemsModal::name;
        case Kind::dismissEditLinkedItemsModal: return DismissEditLinkedItemsModal::name;
        case Kind::showConversationModal: return ShowConversationModal::name;
        case Kind::dismissConversationModal: return DismissConversationModal::name;
        case Kind::showSmartDocumentModal: return ShowSmartDocumentModal::name;
        case Kind::dismissSmartDocumentModal: return DismissSmartDocumentModal::name;
        case Kind::showConversationSpacePicker: return ShowConversationSpacePicker::name;
        case Kind::dismissConversationSpacePicker: return DismissConversationSpacePicker::name;
        case Kind::showSmartDocumentSpacePicker: return ShowSmartDocumentSpacePicker::name;
        case Kind::dismissSmartDocumentSpacePicker: return DismissSmartDocumentSpacePicker::name;
        case Kind::showSmartIntegrationSetUpModal: return ShowSmartIntegrationSetUpModal::name;
        case Kind::dismissSmartIntegrationSetUpModal: return DismissSmartIntegrationSetUpModal::name;
        case Kind::showConnectIntegrationModal: return ShowConnectIntegrationModal::name;
        case Kind::didDismissConnectIntegrationModal: return DidDismissConnectIntegrationModal::name;
        case Kind::showAddToContactsModal: return ShowAddToContactsModal::name;
        case Kind::dismissAddToContactsModal: return DismissAddToContactsModal::name;
        case Kind::didDismissAddToContactsModal: return DidDismissAddToContactsModal::name;
        case Kind::showAddDeviceToSpacePicker: return ShowAddDeviceToSpacePicker::name;
        case Kind::cancelAddingDeviceFromURL: return CancelAddingDeviceFromURL::name;
        case Kind::showCopyItemsToSpacePicker: return ShowCopyItemsToSpacePicker::name;
        case Kind::dismissCopyItemsToSpacePicker: return DismissCopyItemsToSpacePicker::name;
        case Kind::didDismissCopyItemsToSpacePicker: return DidDismissCopyItemsToSpacePicker::name;
        case Kind::showMoveItemsToSpacePicker: return ShowMoveItemsToSpacePicker::name;
        case Kind::dismissMoveItemsToSpacePicker: return DismissMoveItemsToSpacePicker::name;
        case Kind::didDismissMoveItemsToSpacePicker: return DidDismissMoveItemsToSpacePicker::name;
        case Kind::showImportLocalAssetsSpacePicker: return ShowImportLocalAssetsSpacePicker::name;
        case Kind::didCreateItemsToShare: return DidCreateItemsToShare::name;
        case Kind::didDismissItemsShareSheet: return DidDismissItemsShareSheet::name;
        case Kind::shareFile: return ShareFile::name;
        case Kind::didDismissShareFileSheet: return DidDismissShareFileSheet::name;
        case Kind::showShareSpaceModal: return ShowShareSpaceModal::name;
        case Kind::dismissShareSpaceModal: return DismissShareSpaceModal::name;
        case Kind::didDismissShareSpaceModal: return DidDismissShareSpaceModal::name;
        case Kind::showPermissionsAlertsBeforeVoiceRecording: return ShowPermissionsAlertsBeforeVoiceRecording::name;
        case Kind::showAppUpdatesModal: return ShowAppUpdatesModal::name;
        case Kind::dismissAppUpdatesModal: return DismissAppUpdatesModal::name;
        case Kind::didDismissAppUpdatesModal: return DidDismissAppUpdatesModal::name;
        case Kind::showAuthWithEmailModal: return ShowAuthWithEmailModal::name;
        case Kind::dismissAuthWithEmailModal: return DismissAuthWithEmailModal::name;
        case Kind::dismissEnterAccountKeyModal: return DismissEnterAccountKeyModal::name;
        case Kind::dismissSaveAccountKeyModal: return DismissSaveAccountKeyModal::name;
        case Kind::dismissModal: return DismissModal::name;
        case Kind::showSettingsSheet: return ShowSettingsSheet::name;
        case Kind::dismissSettingsSheet: return DismissSettingsSheet::name;
        case Kind::didDismissSettingsSheet: return DidDismissSettingsSheet::name;
        case Kind::resetSettingsState: return ResetSettingsState::name;
        case Kind::showAccountOptionsModal: return ShowAccountOptionsModal::name;
        case Kind::dismissAccountOptionsModal: return DismissAccountOptionsModal::name;
        case Kind::didDismissAccountOptionsModal: return DidDismissAccountOptionsModal::name;
        case Kind::showManageStorageModal: return ShowManageStorageModal::name;
        case Kind::dismissManageStorageModal: return DismissManageStorageModal::name;
        case Kind::didDismissManageStorageModal: return DidDismissManageStorageModal::name;
        case Kind::showShowAccountKeyModal: return ShowShowAccountKeyModal::name;
        case Kind::dismissShowAccountKeyModal: return DismissShowAccountKeyModal::name;
        case Kind::didDismissShowAccountKeyModal: return DidDismissShowAccountKeyModal::name;
        case Kind::showAvatarEditingModal: return ShowAvatarEditingModal::name;
        case Kind::dismissAvatarEditingModal: return DismissAvatarEditingModal::name;
        case Kind::didDismissAvatarEditingModal: return DidDismissAvatarEditingModal::name;
        case Kind::showKeyboardShortcutsModal: return ShowKeyboardShortcutsModal::name;
        case Kind::dismissKeyboardShortcutsModal: return DismissKeyboardShortcutsModal::name;
        case Kind::showWhatIsNewModal: return ShowWhatIsNewModal::name;
        case Kind::dismissWhatIsNewModal: return DismissWhatIsNewModal::name;
        case Kind::didDismissWhatIsNewModal: return DidDismissWhatIsNewModal::name;
        case Kind::showIntegrationsModal: return ShowIntegrationsModal::name;
        case Kind::dismissIntegrationsModal: return DismissIntegrationsModal::name;
        case Kind::didDismissIntegrationsModal: return DidDismissIntegrationsModal::name;
        case Kind::showIntegrationModal: return ShowIntegrationModal::name;
        case Kind::dismissIntegrationModal: return DismissIntegrationModal::name;
        case Kind::didDismissIntegrationModal: return DidDismissIntegrationModal::name;
        case Kind::showAppIconModal: return ShowAppIconModal::name;
        case Kind::dismissAppIconModal: return DismissAppIconModal::name;
        case Kind::didDismissAppIconModal: return DidDismissAppIconModal::name;
        case Kind::showRoutinesModal: return ShowRoutinesModal::name;
        case Kind::dismissRoutinesModal: return DismissRoutinesModal::name;
        case Kind::showRoutineDetailModal: return ShowRoutineDetailModal::name;
        case Kind::dismissRoutineDetailModal: return DismissRoutineDetailModal::name;
        case Kind::showCustomSystemPromptView: return ShowCustomSystemPromptView::name;
        case Kind::dismissCustomSystemPrompt: return DismissCustomSystemPrompt::name;
        case Kind::showDefaultModelSelectionView: return ShowDefaultModelSelectionView::name;
        case Kind::dismissDefaultModelSelection: return DismissDefaultModelSelection::name;
        case Kind::showAISharingSelectionView: return ShowAISharingSelectionView::name;
        case Kind::dismissAISharingSelection: return DismissAISharingSelection::name;
        case Kind::showCalendarAccessModal: return ShowCalendarAccessModal::name;
        case Kind::dismissCalendarAccessModal: return DismissCalendarAccessModal::name;
        case Kind::didDismissCalendarAccessModal: return DidDismissCalendarAccessModal::name;
        case Kind::showFileAccessModal: return ShowFileAccessModal::name;
        case Kind::dismissFileAccessModal: return DismissFileAccessModal::name;
        case Kind::didDismissFileAccessModal: return DidDismissFileAccessModal::name;
        case Kind::showSpaceMacAccessModal: return ShowSpaceMacAccessModal::name;
        case Kind::dismissSpaceMacAccessModal: return DismissSpaceMacAccessModal::name;
        case Kind::showSpaceMacAccessDetail: return ShowSpaceMacAccessDetail::name;
        case Kind::dismissSpaceMacAccessDetail: return DismissSpaceMacAccessDetail::name;
        case Kind::showAlert: return ShowAlert::name;
        case Kind::dismissAlert: return DismissAlert::name;
        case Kind::showError: return ShowError::name;
        case Kind::errorBeforeSavingFilesToSandbox: return ErrorBeforeSavingFilesToSandbox::name;
        case Kind::showConfirmationMessage: return ShowConfirmationMessage::name;
        case Kind::didHaveAIError: return DidHaveAIError::name;
        case Kind::dismissToast: return DismissToast::name;
        case Kind::didStartInteractingWithToast: return DidStartInteractingWithToast::name;
        case Kind::didFinishInteractingWithToast: return DidFinishInteractingWithToast::name;
        case Kind::reachabilityChanged: return ReachabilityChanged::name;
        case Kind::didCreateNewAccount: return DidCreateNewAccount::name;
        case Kind::didSendCodeToEmail: return DidSendCodeToEmail::name;
        case Kind::promptUserToEnterFullName: return PromptUserToEnterFullName::name;
        case Kind::promptUserToEnterAccountKey: return PromptUserToEnterAccountKey::name;
        case Kind::didFinishAccountSetup: return DidFinishAccountSetup::name;
        case Kind::didLoadUser: return DidLoadUser::name;
        case Kind::promptUserToAuthenticate: return PromptUserToAuthenticate::name;
        case Kind::startSigningOut: return StartSigningOut::name;
        case Kind::signOut: return SignOut::name;
        case Kind::shareCurrentDevice: return ShareCurrentDevice::name;
        case Kind::leaveSpace: return LeaveSpace::name;
        case Kind::didRemoveSpace: return DidRemoveSpace::name;
        case Kind::didRenameSpace: return DidRenameSpace::name;
        case Kind::shareSpace: return ShareSpace::name;
        case Kind::joinTimelineViaLink: return JoinTimelineViaLink::name;
        case Kind::didStartImportingLocalAssets: return DidStartImportingLocalAssets::name;
        case Kind::didCancelImportingLocalAssets: return DidCancelImportingLocalAssets::name;
        case Kind::startImportingLocalAssets: return StartImportingLocalAssets::name;
        case Kind::startReimportingFileAttachments: return StartReimportingFileAttachments::name;
        case Kind::generatedThumbnailAssets: return GeneratedThumbnailAssets::name;
        case Kind::startUpload: return StartUpload::name;
        case Kind::didFailToUploadToMissingSpace: return DidFailToUploadToMissingSpace::name;
        case Kind::startDownload: return StartDownload::name;
        case Kind::downloadAttachment: return DownloadAttachment::name;
        case Kind::handleBackgroundURLSession: return HandleBackgroundURLSession::name;
        case Kind::startSmartDocumentUpload: return StartSmartDocumentUpload::name;
        case Kind::didStartProcessingSmartDocument: return DidStartProcessingSmartDocument::name;
        case Kind::didFinishProcessingSmartDocument: return DidFinishProcessingSmartDocument::name;
        case Kind::didReceiveSmartDocumentStreamChunk: return DidReceiveSmartDocumentStreamChunk::name;
        case Kind::didStartDownloadingLocalModel: return DidStartDownloadingLocalModel::name;
        case Kind::updateDownloadLocalModelProgress: return UpdateDownloadLocalModelProgress::name;
        case Kind::didFinishDownloadingLocalModel: return DidFinishDownloadingLocalModel::name;
        case Kind::didFailToDownloadLocalModel: return DidFailToDownloadLocalModel::name;
        case Kind::didStartVoiceRecording: return DidStartVoiceRecording::name;
        case Kind::didStopVoiceRecording: return DidStopVoiceRecording::name;
    }
    return {};
}

std::string iOSAppAction::description() const {
    switch (kind_) {
        case Kind::selectSpace: {
            const auto& c = get<SelectSpace>();
            return withPayload(SelectSpace::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::deselectSpace: {
            const auto& c = get<DeselectSpace>();
            return withPayload(DeselectSpace::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::selectDaySpace: {
            const auto& c = get<SelectDaySpace>();
            return withPayload(SelectDaySpace::name,
                               c.daySpace ? c.daySpace->description() : std::string(StateText::absent));
        }
        case Kind::didScrollToDay: {
            const auto& c = get<DidScrollToDay>();
            return withPayload(DidScrollToDay::name, c.day.stringValue());
        }
        case Kind::didUpdateToday: {
            const auto& c = get<DidUpdateToday>();
            return withPayload(DidUpdateToday::name, c.day.stringValue());
        }
        case Kind::dismissSpaceItemsView: {
            const auto& c = get<DismissSpaceItemsView>();
            return withPayload(DismissSpaceItemsView::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::didDismissSpaceItemsView: {
            const auto& c = get<DidDismissSpaceItemsView>();
            return withPayload(DidDismissSpaceItemsView::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::dismissDaysItemsView: {
            const auto& c = get<DismissDaysItemsView>();
            return withPayload(DismissDaysItemsView::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::didDismissDaysItemsView: {
            const auto& c = get<DidDismissDaysItemsView>();
            return withPayload(DidDismissDaysItemsView::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::showItemFullScreen: {
            const auto& c = get<ShowItemFullScreen>();
            return withPayload(ShowItemFullScreen::name,
                               c.itemID.base64URLEncodedString() + ", " + c.spacePath.description());
        }
        case Kind::dismissItemsFullScreenView: {
            const auto& c = get<DismissItemsFullScreenView>();
            return withPayload(DismissItemsFullScreenView::name, c.spacePath.description());
        }
        case Kind::didDismissItemsFullScreenView: {
            const auto& c = get<DidDismissItemsFullScreenView>();
            return withPayload(DidDismissItemsFullScreenView::name, c.spacePath.description());
        }
        case Kind::deselectItem: {
            const auto& c = get<DeselectItem>();
            return withPayload(DeselectItem::name, c.itemID.base64URLEncodedString());
        }
        case Kind::showSearchScreen: return std::string(ShowSearchScreen::name);
        case Kind::dismissSearchScreen: return std::string(DismissSearchScreen::name);
        case Kind::willChangeSizeClass: return std::string(WillChangeSizeClass::name);
        case Kind::didChangeSizeClass: return std::string(DidChangeSizeClass::name);
        case Kind::didStartItemsEditingMode: {
            const auto& c = get<DidStartItemsEditingMode>();
            return withPayload(DidStartItemsEditingMode::name, c.spacePath.description());
        }
        case Kind::didCancelItemsEditingMode: {
            const auto& c = get<DidCancelItemsEditingMode>();
            return withPayload(DidCancelItemsEditingMode::name, c.spacePath.description());
        }
        case Kind::activateNextConversationTextInput: return std::string(ActivateNextConversationTextInput::name);
        case Kind::didActivateConversationTextInput: return std::string(DidActivateConversationTextInput::name);
        case Kind::showAddModal: return std::string(ShowAddModal::name);
        case Kind::dismissAddModal: return std::string(DismissAddModal::name);
        case Kind::showAddLinkModal: return std::string(ShowAddLinkModal::name);
        case Kind::dismissAddLinkModal: return std::string(DismissAddLinkModal::name);
        case Kind::showCreateNoteModal: return std::string(ShowCreateNoteModal::name);
        case Kind::dismissCreateNoteModal: return std::string(DismissCreateNoteModal::name);
        case Kind::showCreateSpaceModal: return std::string(ShowCreateSpaceModal::name);
        case Kind::dismissCreateSpaceModal: return std::string(DismissCreateSpaceModal::name);
        case Kind::showDatePickerModal: return std::string(ShowDatePickerModal::name);
        case Kind::dismissDatePickerModal: return std::string(DismissDatePickerModal::name);
        case Kind::showSpaceActionPicker: return std::string(ShowSpaceActionPicker::name);
        case Kind::dismissSpaceActionPicker: return std::string(DismissSpaceActionPicker::name);
        case Kind::dismissSpacePickerModal: return std::string(DismissSpacePickerModal::name);
        case Kind::showNotificationsSheet: return std::string(ShowNotificationsSheet::name);
        case Kind::dismissNotificationsSheet: return std::string(DismissNotificationsSheet::name);
        case Kind::showRatePromptModal: return std::string(ShowRatePromptModal::name);
        case Kind::didDismissRatingPromptModal: return std::string(DidDismissRatingPromptModal::name);
        case Kind::showSignOutConfirmationModal: return std::string(ShowSignOutConfirmationModal::name);
        case Kind::didDismissSignOutConfirmationModal: return std::string(DidDismissSignOutConfirmationModal::name);
        case Kind::showThemePickerModal: {
            const auto& c = get<ShowThemePickerModal>();
            return withPayload(ShowThemePickerModal::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::dismissThemePickerModal: {
            const auto& c = get<DismissThemePickerModal>();
            return withPayload(DismissThemePickerModal::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::didDismissThemePickerModal: {
            const auto& c = get<DidDismissThemePickerModal>();
            return withPayload(DidDismissThemePickerModal::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::showItemDetailsModal: {
            const auto& c = get<ShowItemDetailsModal>();
            return withPayload(ShowItemDetailsModal::name, c.itemID.base64URLEncodedString());
        }
        case Kind::dismissItemDetailsModal: return std::string(DismissItemDetailsModal::name);
        case Kind::showEditNoteModal: {
            const auto& c = get<ShowEditNoteModal>();
            return withPayload(ShowEditNoteModal::name, "attachmentID: " + c.attachment.id.base64URLEncodedString() +
                                                            ", spaceID: " + c.spaceID.base64URLEncodedString());
        }
        case Kind::dismissEditNoteModal: return std::string(DismissEditNoteModal::name);
        case Kind::showEditLinkedItemsModal: return std::string(ShowEditLinkedItemsModal::name);
        case Kind::dismissEditLinkedItemsModal: return std::string(DismissEditLinkedItemsModal::name);
        case Kind::showConversationModal: return std::string(ShowConversationModal::name);
        case Kind::dismissConversationModal: return std::string(DismissConversationModal::name);
        case Kind::showSmartDocumentModal: return std::string(ShowSmartDocumentModal::name);
        case Kind::dismissSmartDocumentModal: return std::string(DismissSmartDocumentModal::name);
        case Kind::showConversationSpacePicker: return std::string(ShowConversationSpacePicker::name);
        case Kind::dismissConversationSpacePicker: return std::string(DismissConversationSpacePicker::name);
        case Kind::showSmartDocumentSpacePicker: return std::string(ShowSmartDocumentSpacePicker::name);
        case Kind::dismissSmartDocumentSpacePicker: return std::string(DismissSmartDocumentSpacePicker::name);
        case Kind::showSmartIntegrationSetUpModal: return std::string(ShowSmartIntegrationSetUpModal::name);
        case Kind::dismissSmartIntegrationSetUpModal: return std::string(DismissSmartIntegrationSetUpModal::name);
        case Kind::showConnectIntegrationModal: {
            const auto& c = get<ShowConnectIntegrationModal>();
            return withPayload(ShowConnectIntegrationModal::name, std::string(c.integration.rawValue()));
        }
        case Kind::didDismissConnectIntegrationModal: {
            const auto& c = get<DidDismissConnectIntegrationModal>();
            return withPayload(DidDismissConnectIntegrationModal::name, std::string(c.integration.rawValue()));
        }
        case Kind::showAddToContactsModal: return std::string(ShowAddToContactsModal::name);
        case Kind::dismissAddToContactsModal: return std::string(DismissAddToContactsModal::name);
        case Kind::didDismissAddToContactsModal: return std::string(DidDismissAddToContactsModal::name);
        case Kind::showAddDeviceToSpacePicker: {
            const auto& c = get<ShowAddDeviceToSpacePicker>();
            return withPayload(ShowAddDeviceToSpacePicker::name, c.deviceID.base64URLEncodedString());
        }
        case Kind::cancelAddingDeviceFromURL: return std::string(CancelAddingDeviceFromURL::name);
        case Kind::showCopyItemsToSpacePicker: {
            const auto& c = get<ShowCopyItemsToSpacePicker>();
            return withPayload(ShowCopyItemsToSpacePicker::name, StateText::identifiers(c.itemIDs));
        }
        case Kind::dismissCopyItemsToSpacePicker: return std::string(DismissCopyItemsToSpacePicker::name);
        case Kind::didDismissCopyItemsToSpacePicker: return std::string(DidDismissCopyItemsToSpacePicker::name);
        case Kind::showMoveItemsToSpacePicker: {
            const auto& c = get<ShowMoveItemsToSpacePicker>();
            return withPayload(ShowMoveItemsToSpacePicker::name, "spaceID: " + c.spaceID.base64URLEncodedString() +
                                                                     ", day: " + StateText::optional(c.day) +
                                                                     ", itemIDs: " + StateText::identifiers(c.itemIDs));
        }
        case Kind::dismissMoveItemsToSpacePicker: return std::string(DismissMoveItemsToSpacePicker::name);
        case Kind::didDismissMoveItemsToSpacePicker: return std::string(DidDismissMoveItemsToSpacePicker::name);
        case Kind::showImportLocalAssetsSpacePicker: {
            const auto& c = get<ShowImportLocalAssetsSpacePicker>();
            return withPayload(ShowImportLocalAssetsSpacePicker::name, std::to_string(c.assets.size()));
        }
        case Kind::didCreateItemsToShare: {
            const auto& c = get<DidCreateItemsToShare>();
            return withPayload(DidCreateItemsToShare::name, itemIDs(c.items));
        }
        case Kind::didDismissItemsShareSheet: return std::string(DidDismissItemsShareSheet::name);
        case Kind::shareFile: return std::string(ShareFile::name);
        case Kind::didDismissShareFileSheet: return std::string(DidDismissShareFileSheet::name);
        case Kind::showShareSpaceModal: {
            const auto& c = get<ShowShareSpaceModal>();
            return withPayload(ShowShareSpaceModal::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::dismissShareSpaceModal: return std::string(DismissShareSpaceModal::name);
        case Kind::didDismissShareSpaceModal: return std::string(DidDismissShareSpaceModal::name);
        case Kind::showPermissionsAlertsBeforeVoiceRecording: {
            const auto& c = get<ShowPermissionsAlertsBeforeVoiceRecording>();
            return withPayload(ShowPermissionsAlertsBeforeVoiceRecording::name, targetText(c.target));
        }
        case Kind::showAppUpdatesModal: {
            const auto& c = get<ShowAppUpdatesModal>();
            return withPayload(ShowAppUpdatesModal::name, c.update.version);
        }
        case Kind::dismissAppUpdatesModal: return std::string(DismissAppUpdatesModal::name);
        case Kind::didDismissAppUpdatesModal: return std::string(DidDismissAppUpdatesModal::name);
        case Kind::showAuthWithEmailModal: return std::string(ShowAuthWithEmailModal::name);
        case Kind::dismissAuthWithEmailModal: return std::string(DismissAuthWithEmailModal::name);
        case Kind::dismissEnterAccountKeyModal: return std::string(DismissEnterAccountKeyModal::name);
        case Kind::dismissSaveAccountKeyModal: return std::string(DismissSaveAccountKeyModal::name);
        case Kind::dismissModal: return std::string(DismissModal::name);
        case Kind::showSettingsSheet: return std::string(ShowSettingsSheet::name);
        case Kind::dismissSettingsSheet: return std::string(DismissSettingsSheet::name);
        case Kind::didDismissSettingsSheet: return std::string(DidDismissSettingsSheet::name);
        case Kind::resetSettingsState: return std::string(ResetSettingsState::name);
        case Kind::showAccountOptionsModal: return std::string(ShowAccountOptionsModal::name);
        case Kind::dismissAccountOptionsModal: return std::string(DismissAccountOptionsModal::name);
        case Kind::didDismissAccountOptionsModal: return std::string(DidDismissAccountOptionsModal::name);
        case Kind::showManageStorageModal: return std::string(ShowManageStorageModal::name);
        case Kind::dismissManageStorageModal: return std::string(DismissManageStorageModal::name);
        case Kind::didDismissManageStorageModal: return std::string(DidDismissManageStorageModal::name);
        case Kind::showShowAccountKeyModal: return std::string(ShowShowAccountKeyModal::name);
        case Kind::dismissShowAccountKeyModal: return std::string(DismissShowAccountKeyModal::name);
        case Kind::didDismissShowAccountKeyModal: return std::string(DidDismissShowAccountKeyModal::name);
        case Kind::showAvatarEditingModal: return std::string(ShowAvatarEditingModal::name);
        case Kind::dismissAvatarEditingModal: return std::string(DismissAvatarEditingModal::name);
        case Kind::didDismissAvatarEditingModal: return std::string(DidDismissAvatarEditingModal::name);
        case Kind::showKeyboardShortcutsModal: return std::string(ShowKeyboardShortcutsModal::name);
        case Kind::dismissKeyboardShortcutsModal: return std::string(DismissKeyboardShortcutsModal::name);
        case Kind::showWhatIsNewModal: return std::string(ShowWhatIsNewModal::name);
        case Kind::dismissWhatIsNewModal: return std::string(DismissWhatIsNewModal::name);
        case Kind::didDismissWhatIsNewModal: return std::string(DidDismissWhatIsNewModal::name);
        case Kind::showIntegrationsModal: return std::string(ShowIntegrationsModal::name);
        case Kind::dismissIntegrationsModal: return std::string(DismissIntegrationsModal::name);
        case Kind::didDismissIntegrationsModal: return std::string(DidDismissIntegrationsModal::name);
        case Kind::showIntegrationModal: {
            const auto& c = get<ShowIntegrationModal>();
            return withPayload(ShowIntegrationModal::name, std::string(c.integration.rawValue()));
        }
        case Kind::dismissIntegrationModal: {
            const auto& c = get<DismissIntegrationModal>();
            return withPayload(DismissIntegrationModal::name, std::string(c.integration.rawValue()));
        }
        case Kind::didDismissIntegrationModal: {
            const auto& c = get<DidDismissIntegrationModal>();
            return withPayload(DidDismissIntegrationModal::name, std::string(c.integration.rawValue()));
        }
        case Kind::showAppIconModal: return std::string(ShowAppIconModal::name);
        case Kind::dismissAppIconModal: return std::string(DismissAppIconModal::name);
        case Kind::didDismissAppIconModal: return std::string(DidDismissAppIconModal::name);
        case Kind::showRoutinesModal: return std::string(ShowRoutinesModal::name);
        case Kind::dismissRoutinesModal: return std::string(DismissRoutinesModal::name);
        case Kind::showRoutineDetailModal: {
            const auto& c = get<ShowRoutineDetailModal>();
            return withPayload(ShowRoutineDetailModal::name, StateText::optional(c.routineID));
        }
        case Kind::dismissRoutineDetailModal: {
            const auto& c = get<DismissRoutineDetailModal>();
            return withPayload(DismissRoutineDetailModal::name, StateText::optional(c.routineID));
        }
        case Kind::showCustomSystemPromptView: return std::string(ShowCustomSystemPromptView::name);
        case Kind::dismissCustomSystemPrompt: return std::string(DismissCustomSystemPrompt::name);
        case Kind::showDefaultModelSelectionView: return std::string(ShowDefaultModelSelectionView::name);
        case Kind::dismissDefaultModelSelection: return std::string(DismissDefaultModelSelection::name);
        case Kind::showAISharingSelectionView: return std::string(ShowAISharingSelectionView::name);
        case Kind::dismissAISharingSelection: return std::string(DismissAISharingSelection::name);
        case Kind::showCalendarAccessModal: return std::string(ShowCalendarAccessModal::name);
        case Kind::dismissCalendarAccessModal: return std::string(DismissCalendarAccessModal::name);
        case Kind::didDismissCalendarAccessModal: return std::string(DidDismissCalendarAccessModal::name);
        case Kind::showFileAccessModal: return std::string(ShowFileAccessModal::name);
        case Kind::dismissFileAccessModal: return std::string(DismissFileAccessModal::name);
        case Kind::didDismissFileAccessModal: return std::string(DidDismissFileAccessModal::name);
        case Kind::showSpaceMacAccessModal: return std::string(ShowSpaceMacAccessModal::name);
        case Kind::dismissSpaceMacAccessModal: return std::string(DismissSpaceMacAccessModal::name);
        case Kind::showSpaceMacAccessDetail: {
            const auto& c = get<ShowSpaceMacAccessDetail>();
            return withPayload(ShowSpaceMacAccessDetail::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::dismissSpaceMacAccessDetail: {
            const auto& c = get<DismissSpaceMacAccessDetail>();
            return withPayload(DismissSpaceMacAccessDetail::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::showAlert: return std::string(ShowAlert::name);
        case Kind::dismissAlert: return std::string(DismissAlert::name);
        case Kind::showError: return std::string(ShowError::name);
        case Kind::errorBeforeSavingFilesToSandbox: {
            const auto& c = get<ErrorBeforeSavingFilesToSandbox>();
            return withPayload(ErrorBeforeSavingFilesToSandbox::name, errorText(c.error));
        }
        case Kind::showConfirmationMessage: {
            const auto& c = get<ShowConfirmationMessage>();
            return withPayload(ShowConfirmationMessage::name, c.message);
        }
        case Kind::didHaveAIError: {
            const auto& c = get<DidHaveAIError>();
            return withPayload(DidHaveAIError::name,
                               c.attachmentID.base64URLEncodedString() + ", \"" + c.message + "\"");
        }
        case Kind::dismissToast: {
            const auto& c = get<DismissToast>();
            return withPayload(DismissToast::name, c.toast.id.base64URLEncodedString());
        }
        case Kind::didStartInteractingWithToast: return std::string(DidStartInteractingWithToast::name);
        case Kind::didFinishInteractingWithToast: return std::string(DidFinishInteractingWithToast::name);
        case Kind::reachabilityChanged: {
            const auto& c = get<ReachabilityChanged>();
            return withPayload(ReachabilityChanged::name, std::string(c.isConnected ? "true" : "false"));
        }
        case Kind::didCreateNewAccount: return std::string(DidCreateNewAccount::name);
        case Kind::didSendCodeToEmail: {
            const auto& c = get<DidSendCodeToEmail>();
            return withPayload(DidSendCodeToEmail::name,
                               "email: " + emailText(c.email) + ", device: " + c.device.description());
        }
        case Kind::promptUserToEnterFullName: {
            const auto& c = get<PromptUserToEnterFullName>();
            return withPayload(PromptUserToEnterFullName::name,
                               emailText(c.email) + ", device: " + c.device.description());
        }
        case Kind::promptUserToEnterAccountKey: {
            const auto& c = get<PromptUserToEnterAccountKey>();
            return withPayload(PromptUserToEnterAccountKey::name,
                               c.account.id.base64URLEncodedString() + ", " + c.device.id.base64URLEncodedString());
        }
        case Kind::didFinishAccountSetup: {
            const auto& c = get<DidFinishAccountSetup>();
            return withPayload(DidFinishAccountSetup::name, "device: " + c.device.id.base64URLEncodedString() +
                                                                ", account: " + c.account.id.base64URLEncodedString());
        }
        case Kind::didLoadUser: return std::string(DidLoadUser::name);
        case Kind::promptUserToAuthenticate: return std::string(PromptUserToAuthenticate::name);
        case Kind::startSigningOut: return std::string(StartSigningOut::name);
        case Kind::signOut: return std::string(SignOut::name);
        case Kind::shareCurrentDevice: return std::string(ShareCurrentDevice::name);
        case Kind::leaveSpace: {
            const auto& c = get<LeaveSpace>();
            return withPayload(LeaveSpace::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::didRemoveSpace: {
            const auto& c = get<DidRemoveSpace>();
            return withPayload(DidRemoveSpace::name,
                               c.spaceID.base64URLEncodedString() + ", " + StateText::identifiers(c.itemIDs));
        }
        case Kind::didRenameSpace: {
            const auto& c = get<DidRenameSpace>();
            return withPayload(DidRenameSpace::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::shareSpace: {
            const auto& c = get<ShareSpace>();
            return withPayload(ShareSpace::name, c.spaceID.base64URLEncodedString());
        }
        case Kind::joinTimelineViaLink: {
            const auto& c = get<JoinTimelineViaLink>();
            return withPayload(JoinTimelineViaLink::name, c.timelineID.base64URLEncodedString());
        }
        case Kind::didStartImportingLocalAssets: {
            const auto& c = get<DidStartImportingLocalAssets>();
            return withPayload(DidStartImportingLocalAssets::name, std::to_string(c.assets.size()));
        }
        case Kind::didCancelImportingLocalAssets: {
            const auto& c = get<DidCancelImportingLocalAssets>();
            return withPayload(DidCancelImportingLocalAssets::name, std::to_string(c.assets.size()));
        }
        case Kind::startImportingLocalAssets: {
            const auto& c = get<StartImportingLocalAssets>();
            return withPayload(StartImportingLocalAssets::name, std::to_string(c.assets.size()));
        }
        case Kind::startReimportingFileAttachments: {
            const auto& c = get<StartReimportingFileAttachments>();
            return withPayload(StartReimportingFileAttachments::name, std::to_string(c.infos.size()));
        }
        case Kind::generatedThumbnailAssets: {
            const auto& c = get<GeneratedThumbnailAssets>();
            return withPayload(GeneratedThumbnailAssets::name,
                               std::to_string(c.files.size()) + ", spaceID: " + c.spaceID.base64URLEncodedString());
        }
        case Kind::startUpload: {
            const auto& c = get<StartUpload>();
            return withPayload(StartUpload::name, c.upload.id.base64URLEncodedString());
        }
        case Kind::didFailToUploadToMissingSpace: {
            const auto& c = get<DidFailToUploadToMissingSpace>();
            return withPayload(DidFailToUploadToMissingSpace::name, c.identifier.base64URLEncodedString());
        }
        case Kind::startDownload: {
            const auto& c = get<StartDownload>();
            return withPayload(StartDownload::name, c.download.id.base64URLEncodedString());
        }
        case Kind::downloadAttachment: {
            const auto& c = get<DownloadAttachment>();
            return withPayload(DownloadAttachment::name, c.attachmentID.base64URLEncodedString());
        }
        case Kind::handleBackgroundURLSession: {
            const auto& c = get<HandleBackgroundURLSession>();
            return withPayload(HandleBackgroundURLSession::name, c.identifier);
        }
        case Kind::startSmartDocumentUpload: {
            const auto& c = get<StartSmartDocumentUpload>();
            return withPayload(StartSmartDocumentUpload::name, c.upload.id.base64URLEncodedString());
        }
        case Kind::didStartProcessingSmartDocument: {
            const auto& c = get<DidStartProcessingSmartDocument>();
            return withPayload(DidStartProcessingSmartDocument::name, c.attachmentID.base64URLEncodedString());
        }
        case Kind::didFinishProcessingSmartDocument: {
            const auto& c = get<DidFinishProcessingSmartDocument>();
            return withPayload(DidFinishProcessingSmartDocument::name, c.attachmentID.base64URLEncodedString());
        }
        case Kind::didReceiveSmartDocumentStreamChunk: {
            const auto& c = get<DidReceiveSmartDocumentStreamChunk>();
            return std::string(DidReceiveSmartDocumentStreamChunk::name) + "(" +
                   c.attachmentID.base64URLEncodedString() + ", " + std::to_string(characterCount(c.chunk)) + " chars)";
        }
        case Kind::didStartDownloadingLocalModel: {
            const auto& c = get<DidStartDownloadingLocalModel>();
            return withPayload(DidStartDownloadingLocalModel::name, std::string(c.model.rawValue()));
        }
        case Kind::updateDownloadLocalModelProgress: {
            const auto& c = get<UpdateDownloadLocalModelProgress>();
            return withPayload(UpdateDownloadLocalModelProgress::name,
                               std::string(c.model.rawValue()) + ", " + decimal(c.progress));
        }
        case Kind::didFinishDownloadingLocalModel: {
            const auto& c = get<DidFinishDownloadingLocalModel>();
            return withPayload(DidFinishDownloadingLocalModel::name, std::string(c.model.rawValue()));
        }
        case Kind::didFailToDownloadLocalModel: {
            const auto& c = get<DidFailToDownloadLocalModel>();
            return withPayload(DidFailToDownloadLocalModel::name, std::string(c.model.rawValue()));
        }
        case Kind::didStartVoiceRecording: {
            const auto& c = get<DidStartVoiceRecording>();
            return withPayload(DidStartVoiceRecording::name, targetText(c.target));
        }
        case Kind::didStopVoiceRecording: return std::string(DidStopVoiceRecording::name);
    }
    return {};
}

}  // namespace quoril::ApplicationStore
