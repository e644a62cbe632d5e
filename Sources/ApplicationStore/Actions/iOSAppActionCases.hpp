#pragma once

#include "ApplicationStore/Actions/iOSAppAction.hpp"
#include "ApplicationStore/Helpers/AppUpdate.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"
#include "ApplicationStore/Helpers/SmartDocumentModalContent.hpp"
#include "ApplicationStore/State/AlertState.hpp"
#include "ApplicationStore/State/Toast.hpp"
#include "ApplicationStore/State/iOSAppState.hpp"
#include "ContactsClient/ContactInfo.hpp"
#include "LocalAsset/LocalAsset.hpp"
#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Accounts/IntegrationType.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"
#include "Models/SmartDocuments/SmartDocumentUpload.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/DaySpace.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One struct per case of iOSAppAction, in the catalogue's order.
namespace quoril::ApplicationStore {

struct iOSAppAction::SelectSpace {
    static constexpr Kind kind = Kind::selectSpace;
    static constexpr std::string_view name = "selectSpace";
    Identifier spaceID;
};

struct iOSAppAction::DeselectSpace {
    static constexpr Kind kind = Kind::deselectSpace;
    static constexpr std::string_view name = "deselectSpace";
    Identifier spaceID;
};

struct iOSAppAction::SelectDaySpace {
    static constexpr Kind kind = Kind::selectDaySpace;
    static constexpr std::string_view name = "selectDaySpace";
    std::optional<Models::DaySpace> daySpace;
};

struct iOSAppAction::DidScrollToDay {
    static constexpr Kind kind = Kind::didScrollToDay;
    static constexpr std::string_view name = "didScrollToDay";
    Models::DayDate day;
};

struct iOSAppAction::DidUpdateToday {
    static constexpr Kind kind = Kind::didUpdateToday;
    static constexpr std::string_view name = "didUpdateToday";
    Models::DayDate day;
};

struct iOSAppAction::DismissSpaceItemsView {
    static constexpr Kind kind = Kind::dismissSpaceItemsView;
    static constexpr std::string_view name = "dismissSpaceItemsView";
    Identifier spaceID;
};

struct iOSAppAction::DidDismissSpaceItemsView {
    static constexpr Kind kind = Kind::didDismissSpaceItemsView;
    static constexpr std::string_view name = "didDismissSpaceItemsView";
    Identifier spaceID;
};

struct iOSAppAction::DismissDaysItemsView {
    static constexpr Kind kind = Kind::dismissDaysItemsView;
    static constexpr std::string_view name = "dismissDaysItemsView";
    Identifier spaceID;
};

struct iOSAppAction::DidDismissDaysItemsView {
    static constexpr Kind kind = Kind::didDismissDaysItemsView;
    static constexpr std::string_view name = "didDismissDaysItemsView";
    Identifier spaceID;
};

struct iOSAppAction::ShowItemFullScreen {
    static constexpr Kind kind = Kind::showItemFullScreen;
    static constexpr std::string_view name = "showItemFullScreen";
    Identifier itemID;
    iOSAppState::SpacePath spacePath;
};

struct iOSAppAction::DismissItemsFullScreenView {
    static constexpr Kind kind = Kind::dismissItemsFullScreenView;
    static constexpr std::string_view name = "dismissItemsFullScreenView";
    iOSAppState::SpacePath spacePath;
};

struct iOSAppAction::DidDismissItemsFullScreenView {
    static constexpr Kind kind = Kind::didDismissItemsFullScreenView;
    static constexpr std::string_view name = "didDismissItemsFullScreenView";
    iOSAppState::SpacePath spacePath;
};

struct iOSAppAction::DeselectItem {
    static constexpr Kind kind = Kind::deselectItem;
    static constexpr std::string_view name = "deselectItem";
    Identifier itemID;
};

struct iOSAppAction::ShowSearchScreen {
    static constexpr Kind kind = Kind::showSearchScreen;
    static constexpr std::string_view name = "showSearchScreen";
};

struct iOSAppAction::DismissSearchScreen {
    static constexpr Kind kind = Kind::dismissSearchScreen;
    static constexpr std::string_view name = "dismissSearchScreen";
};

struct iOSAppAction::WillChangeSizeClass {
    static constexpr Kind kind = Kind::willChangeSizeClass;
    static constexpr std::string_view name = "willChangeSizeClass";
};

struct iOSAppAction::DidChangeSizeClass {
    static constexpr Kind kind = Kind::didChangeSizeClass;
    static constexpr std::string_view name = "didChangeSizeClass";
};

struct iOSAppAction::DidStartItemsEditingMode {
    static constexpr Kind kind = Kind::didStartItemsEditingMode;
    static constexpr std::string_view name = "didStartItemsEditingMode";
    iOSAppState::SpacePath spacePath;
};

struct iOSAppAction::DidCancelItemsEditingMode {
    static constexpr Kind kind = Kind::didCancelItemsEditingMode;
    static constexpr std::string_view name = "didCancelItemsEditingMode";
    iOSAppState::SpacePath spacePath;
};

struct iOSAppAction::ActivateNextConversationTextInput {
    static constexpr Kind kind = Kind::activateNextConversationTextInput;
    static constexpr std::string_view name = "activateNextConversationTextInput";
    bool shouldActivate{};
};

struct iOSAppAction::DidActivateConversationTextInput {
    static constexpr Kind kind = Kind::didActivateConversationTextInput;
    static constexpr std::string_view name = "didActivateConversationTextInput";
};

struct iOSAppAction::ShowAddModal {
    static constexpr Kind kind = Kind::showAddModal;
    static constexpr std::string_view name = "showAddModal";
    bool shouldReplacePresentedModal{};
};

struct iOSAppAction::DismissAddModal {
    static constexpr Kind kind = Kind::dismissAddModal;
    static constexpr std::string_view name = "dismissAddModal";
};

struct iOSAppAction::ShowAddLinkModal {
    static constexpr Kind kind = Kind::showAddLinkModal;
    static constexpr std::string_view name = "showAddLinkModal";
};

struct iOSAppAction::DismissAddLinkModal {
    static constexpr Kind kind = Kind::dismissAddLinkModal;
    static constexpr std::string_view name = "dismissAddLinkModal";
};

struct iOSAppAction::ShowCreateNoteModal {
    static constexpr Kind kind = Kind::showCreateNoteModal;
    static constexpr std::string_view name = "showCreateNoteModal";
};

struct iOSAppAction::DismissCreateNoteModal {
    static constexpr Kind kind = Kind::dismissCreateNoteModal;
    static constexpr std::string_view name = "dismissCreateNoteModal";
};

struct iOSAppAction::ShowCreateSpaceModal {
    static constexpr Kind kind = Kind::showCreateSpaceModal;
    static constexpr std::string_view name = "showCreateSpaceModal";
};

struct iOSAppAction::DismissCreateSpaceModal {
    static constexpr Kind kind = Kind::dismissCreateSpaceModal;
    static constexpr std::string_view name = "dismissCreateSpaceModal";
};

struct iOSAppAction::ShowDatePickerModal {
    static constexpr Kind kind = Kind::showDatePickerModal;
    static constexpr std::string_view name = "showDatePickerModal";
};

struct iOSAppAction::DismissDatePickerModal {
    static constexpr Kind kind = Kind::dismissDatePickerModal;
    static constexpr std::string_view name = "dismissDatePickerModal";
};

struct iOSAppAction::ShowSpaceActionPicker {
    static constexpr Kind kind = Kind::showSpaceActionPicker;
    static constexpr std::string_view name = "showSpaceActionPicker";
};

struct iOSAppAction::DismissSpaceActionPicker {
    static constexpr Kind kind = Kind::dismissSpaceActionPicker;
    static constexpr std::string_view name = "dismissSpaceActionPicker";
};

struct iOSAppAction::DismissSpacePickerModal {
    static constexpr Kind kind = Kind::dismissSpacePickerModal;
    static constexpr std::string_view name = "dismissSpacePickerModal";
};

struct iOSAppAction::ShowNotificationsSheet {
    static constexpr Kind kind = Kind::showNotificationsSheet;
    static constexpr std::string_view name = "showNotificationsSheet";
};

struct iOSAppAction::DismissNotificationsSheet {
    static constexpr Kind kind = Kind::dismissNotificationsSheet;
    static constexpr std::string_view name = "dismissNotificationsSheet";
};

struct iOSAppAction::ShowRatePromptModal {
    static constexpr Kind kind = Kind::showRatePromptModal;
    static constexpr std::string_view name = "showRatePromptModal";
};

struct iOSAppAction::DidDismissRatingPromptModal {
    static constexpr Kind kind = Kind::didDismissRatingPromptModal;
    static constexpr std::string_view name = "didDismissRatingPromptModal";
};

struct iOSAppAction::ShowSignOutConfirmationModal {
    static constexpr Kind kind = Kind::showSignOutConfirmationModal;
    static constexpr std::string_view name = "showSignOutConfirmationModal";
};

struct iOSAppAction::DidDismissSignOutConfirmationModal {
    static constexpr Kind kind = Kind::didDismissSignOutConfirmationModal;
    static constexpr std::string_view name = "didDismissSignOutConfirmationModal";
};

struct iOSAppAction::ShowThemePickerModal {
    static constexpr Kind kind = Kind::showThemePickerModal;
    static constexpr std::string_view name = "showThemePickerModal";
    Identifier spaceID;
};

struct iOSAppAction::DismissThemePickerModal {
    static constexpr Kind kind = Kind::dismissThemePickerModal;
    static constexpr std::string_view name = "dismissThemePickerModal";
    Identifier spaceID;
};

struct iOSAppAction::DidDismissThemePickerModal {
    static constexpr Kind kind = Kind::didDismissThemePickerModal;
    static constexpr std::string_view name = "didDismissThemePickerModal";
    Identifier spaceID;
};

struct iOSAppAction::ShowItemDetailsModal {
    static constexpr Kind kind = Kind::showItemDetailsModal;
    static constexpr std::string_view name = "showItemDetailsModal";
    Identifier itemID;
};

struct iOSAppAction::DismissItemDetailsModal {
    static constexpr Kind kind = Kind::dismissItemDetailsModal;
    static constexpr std::string_view name = "dismissItemDetailsModal";
};

struct iOSAppAction::ShowEditNoteModal {
    static constexpr Kind kind = Kind::showEditNoteModal;
    static constexpr std::string_view name = "showEditNoteModal";
    Models::Attachment attachment;
    Identifier spaceID;
};

struct iOSAppAction::DismissEditNoteModal {
    static constexpr Kind kind = Kind::dismissEditNoteModal;
    static constexpr std::string_view name = "dismissEditNoteModal";
};

struct iOSAppAction::ShowEditLinkedItemsModal {
    static constexpr Kind kind = Kind::showEditLinkedItemsModal;
    static constexpr std::string_view name = "showEditLinkedItemsModal";
    EditLinkedItemsModalContent content;
};

struct iOSAppAction::DismissEditLinkedItemsModal {
    static constexpr Kind kind = Kind::dismissEditLinkedItemsModal;
    static constexpr std::string_view name = "dismissEditLinkedItemsModal";
};

struct iOSAppAction::ShowConversationModal {
    static constexpr Kind kind = Kind::showConversationModal;
    static constexpr std::string_view name = "showConversationModal";
    SmartDocumentModalContent content;
};

struct iOSAppAction::DismissConversationModal {
    static constexpr Kind kind = Kind::dismissConversationModal;
    static constexpr std::string_view name = "dismissConversationModal";
};

struct iOSAppAction::ShowSmartDocumentModal {
    static constexpr Kind kind = Kind::showSmartDocumentModal;
    static constexpr std::string_view name = "showSmartDocumentModal";
    SmartDocumentModalContent content;
};

struct iOSAppAction::DismissSmartDocumentModal {
    static constexpr Kind kind = Kind::dismissSmartDocumentModal;
    static constexpr std::string_view name = "dismissSmartDocumentModal";
};

struct iOSAppAction::ShowConversationSpacePicker {
    static constexpr Kind kind = Kind::showConversationSpacePicker;
    static constexpr std::string_view name = "showConversationSpacePicker";
    SmartDocumentModalContent content;
};

struct iOSAppAction::DismissConversationSpacePicker {
    static constexpr Kind kind = Kind::dismissConversationSpacePicker;
    static constexpr std::string_view name = "dismissConversationSpacePicker";
};

struct iOSAppAction::ShowSmartDocumentSpacePicker {
    static constexpr Kind kind = Kind::showSmartDocumentSpacePicker;
    static constexpr std::string_view name = "showSmartDocumentSpacePicker";
    SmartDocumentModalContent content;
};

struct iOSAppAction::DismissSmartDocumentSpacePicker {
    static constexpr Kind kind = Kind::dismissSmartDocumentSpacePicker;
    static constexpr std::string_view name = "dismissSmartDocumentSpacePicker";
};

struct iOSAppAction::ShowSmartIntegrationSetUpModal {
    static constexpr Kind kind = Kind::showSmartIntegrationSetUpModal;
    static constexpr std::string_view name = "showSmartIntegrationSetUpModal";
    SmartDocumentModalContent content;
};

struct iOSAppAction::DismissSmartIntegrationSetUpModal {
    static constexpr Kind kind = Kind::dismissSmartIntegrationSetUpModal;
    static constexpr std::string_view name = "dismissSmartIntegrationSetUpModal";
};

struct iOSAppAction::ShowConnectIntegrationModal {
    static constexpr Kind kind = Kind::showConnectIntegrationModal;
    static constexpr std::string_view name = "showConnectIntegrationModal";
    Models::IntegrationType integration;
};

struct iOSAppAction::DidDismissConnectIntegrationModal {
    static constexpr Kind kind = Kind::didDismissConnectIntegrationModal;
    static constexpr std::string_view name = "didDismissConnectIntegrationModal";
    Models::IntegrationType integration;
};

struct iOSAppAction::ShowAddToContactsModal {
    static constexpr Kind kind = Kind::showAddToContactsModal;
    static constexpr std::string_view name = "showAddToContactsModal";
    ContactInfo contact;
};

struct iOSAppAction::DismissAddToContactsModal {
    static constexpr Kind kind = Kind::dismissAddToContactsModal;
    static constexpr std::string_view name = "dismissAddToContactsModal";
};

struct iOSAppAction::DidDismissAddToContactsModal {
    static constexpr Kind kind = Kind::didDismissAddToContactsModal;
    static constexpr std::string_view name = "didDismissAddToContactsModal";
};

struct iOSAppAction::ShowAddDeviceToSpacePicker {
    static constexpr Kind kind = Kind::showAddDeviceToSpacePicker;
    static constexpr std::string_view name = "showAddDeviceToSpacePicker";
    Identifier deviceID;
    Data publicSealingKey;
};

struct iOSAppAction::CancelAddingDeviceFromURL {
    static constexpr Kind kind = Kind::cancelAddingDeviceFromURL;
    static constexpr std::string_view name = "cancelAddingDeviceFromURL";
};

struct iOSAppAction::ShowCopyItemsToSpacePicker {
    static constexpr Kind kind = Kind::showCopyItemsToSpacePicker;
    static constexpr std::string_view name = "showCopyItemsToSpacePicker";
    std::vector<Identifier> itemIDs;
};

struct iOSAppAction::DismissCopyItemsToSpacePicker {
    static constexpr Kind kind = Kind::dismissCopyItemsToSpacePicker;
    static constexpr std::string_view name = "dismissCopyItemsToSpacePicker";
};

struct iOSAppAction::DidDismissCopyItemsToSpacePicker {
    static constexpr Kind kind = Kind::didDismissCopyItemsToSpacePicker;
    static constexpr std::string_view name = "didDismissCopyItemsToSpacePicker";
};

struct iOSAppAction::ShowMoveItemsToSpacePicker {
    static constexpr Kind kind = Kind::showMoveItemsToSpacePicker;
    static constexpr std::string_view name = "showMoveItemsToSpacePicker";
    Identifier spaceID;
    std::optional<Models::DayDate> day;
    std::vector<Identifier> itemIDs;
};

struct iOSAppAction::DismissMoveItemsToSpacePicker {
    static constexpr Kind kind = Kind::dismissMoveItemsToSpacePicker;
    static constexpr std::string_view name = "dismissMoveItemsToSpacePicker";
};

struct iOSAppAction::DidDismissMoveItemsToSpacePicker {
    static constexpr Kind kind = Kind::didDismissMoveItemsToSpacePicker;
    static constexpr std::string_view name = "didDismissMoveItemsToSpacePicker";
};

struct iOSAppAction::ShowImportLocalAssetsSpacePicker {
    static constexpr Kind kind = Kind::showImportLocalAssetsSpacePicker;
    static constexpr std::string_view name = "showImportLocalAssetsSpacePicker";
    std::vector<LocalAsset> assets;
};

struct iOSAppAction::DidCreateItemsToShare {
    static constexpr Kind kind = Kind::didCreateItemsToShare;
    static constexpr std::string_view name = "didCreateItemsToShare";
    std::vector<ItemToShare> items;
};

struct iOSAppAction::DidDismissItemsShareSheet {
    static constexpr Kind kind = Kind::didDismissItemsShareSheet;
    static constexpr std::string_view name = "didDismissItemsShareSheet";
    bool isCompleted{};
};

struct iOSAppAction::ShareFile {
    static constexpr Kind kind = Kind::shareFile;
    static constexpr std::string_view name = "shareFile";
    URL url;
};

struct iOSAppAction::DidDismissShareFileSheet {
    static constexpr Kind kind = Kind::didDismissShareFileSheet;
    static constexpr std::string_view name = "didDismissShareFileSheet";
    bool isCompleted{};
};

struct iOSAppAction::ShowShareSpaceModal {
    static constexpr Kind kind = Kind::showShareSpaceModal;
    static constexpr std::string_view name = "showShareSpaceModal";
    URL url;
    Identifier spaceID;
};

struct iOSAppAction::DismissShareSpaceModal {
    static constexpr Kind kind = Kind::dismissShareSpaceModal;
    static constexpr std::string_view name = "dismissShareSpaceModal";
};

struct iOSAppAction::DidDismissShareSpaceModal {
    static constexpr Kind kind = Kind::didDismissShareSpaceModal;
    static constexpr std::string_view name = "didDismissShareSpaceModal";
};

struct iOSAppAction::ShowPermissionsAlertsBeforeVoiceRecording {
    static constexpr Kind kind = Kind::showPermissionsAlertsBeforeVoiceRecording;
    static constexpr std::string_view name = "showPermissionsAlertsBeforeVoiceRecording";
    VoiceRecording::Target target;
};

struct iOSAppAction::ShowAppUpdatesModal {
    static constexpr Kind kind = Kind::showAppUpdatesModal;
    static constexpr std::string_view name = "showAppUpdatesModal";
    AppUpdate update;
};

struct iOSAppAction::DismissAppUpdatesModal {
    static constexpr Kind kind = Kind::dismissAppUpdatesModal;
    static constexpr std::string_view name = "dismissAppUpdatesModal";
};

struct iOSAppAction::DidDismissAppUpdatesModal {
    static constexpr Kind kind = Kind::didDismissAppUpdatesModal;
    static constexpr std::string_view name = "didDismissAppUpdatesModal";
};

struct iOSAppAction::ShowAuthWithEmailModal {
    static constexpr Kind kind = Kind::showAuthWithEmailModal;
    static constexpr std::string_view name = "showAuthWithEmailModal";
};

struct iOSAppAction::DismissAuthWithEmailModal {
    static constexpr Kind kind = Kind::dismissAuthWithEmailModal;
    static constexpr std::string_view name = "dismissAuthWithEmailModal";
};

struct iOSAppAction::DismissEnterAccountKeyModal {
    static constexpr Kind kind = Kind::dismissEnterAccountKeyModal;
    static constexpr std::string_view name = "dismissEnterAccountKeyModal";
};

struct iOSAppAction::DismissSaveAccountKeyModal {
    static constexpr Kind kind = Kind::dismissSaveAccountKeyModal;
    static constexpr std::string_view name = "dismissSaveAccountKeyModal";
};

struct iOSAppAction::DismissModal {
    static constexpr Kind kind = Kind::dismissModal;
    static constexpr std::string_view name = "dismissModal";
};

struct iOSAppAction::ShowSettingsSheet {
    static constexpr Kind kind = Kind::showSettingsSheet;
    static constexpr std::string_view name = "showSettingsSheet";
};

struct iOSAppAction::DismissSettingsSheet {
    static constexpr Kind kind = Kind::dismissSettingsSheet;
    static constexpr std::string_view name = "dismissSettingsSheet";
};

struct iOSAppAction::DidDismissSettingsSheet {
    static constexpr Kind kind = Kind::didDismissSettingsSheet;
    static constexpr std::string_view name = "didDismissSettingsSheet";
};

struct iOSAppAction::ResetSettingsState {
    static constexpr Kind kind = Kind::resetSettingsState;
    static constexpr std::string_view name = "resetSettingsState";
};

struct iOSAppAction::ShowAccountOptionsModal {
    static constexpr Kind kind = Kind::showAccountOptionsModal;
    static constexpr std::string_view name = "showAccountOptionsModal";
};

struct iOSAppAction::DismissAccountOptionsModal {
    static constexpr Kind kind = Kind::dismissAccountOptionsModal;
    static constexpr std::string_view name = "dismissAccountOptionsModal";
};

struct iOSAppAction::DidDismissAccountOptionsModal {
    static constexpr Kind kind = Kind::didDismissAccountOptionsModal;
    static constexpr std::string_view name = "didDismissAccountOptionsModal";
};

struct iOSAppAction::ShowManageStorageModal {
    static constexpr Kind kind = Kind::showManageStorageModal;
    static constexpr std::string_view name = "showManageStorageModal";
};

struct iOSAppAction::DismissManageStorageModal {
    static constexpr Kind kind = Kind::dismissManageStorageModal;
    static constexpr std::string_view name = "dismissManageStorageModal";
};

struct iOSAppAction::DidDismissManageStorageModal {
    static constexpr Kind kind = Kind::didDismissManageStorageModal;
    static constexpr std::string_view name = "didDismissManageStorageModal";
};

struct iOSAppAction::ShowShowAccountKeyModal {
    static constexpr Kind kind = Kind::showShowAccountKeyModal;
    static constexpr std::string_view name = "showShowAccountKeyModal";
    Models::CurrentAccount account;
    Models::AccountKey key;
};

struct iOSAppAction::DismissShowAccountKeyModal {
    static constexpr Kind kind = Kind::dismissShowAccountKeyModal;
    static constexpr std::string_view name = "dismissShowAccountKeyModal";
};

struct iOSAppAction::DidDismissShowAccountKeyModal {
    static constexpr Kind kind = Kind::didDismissShowAccountKeyModal;
    static constexpr std::string_view name = "didDismissShowAccountKeyModal";
};

struct iOSAppAction::ShowAvatarEditingModal {
    static constexpr Kind kind = Kind::showAvatarEditingModal;
    static constexpr std::string_view name = "showAvatarEditingModal";
};

struct iOSAppAction::DismissAvatarEditingModal {
    static constexpr Kind kind = Kind::dismissAvatarEditingModal;
    static constexpr std::string_view name = "dismissAvatarEditingModal";
};

struct iOSAppAction::DidDismissAvatarEditingModal {
    static constexpr Kind kind = Kind::didDismissAvatarEditingModal;
    static constexpr std::string_view name = "didDismissAvatarEditingModal";
};

struct iOSAppAction::ShowKeyboardShortcutsModal {
    static constexpr Kind kind = Kind::showKeyboardShortcutsModal;
    static constexpr std::string_view name = "showKeyboardShortcutsModal";
};

struct iOSAppAction::DismissKeyboardShortcutsModal {
    static constexpr Kind kind = Kind::dismissKeyboardShortcutsModal;
    static constexpr std::string_view name = "dismissKeyboardShortcutsModal";
};

struct iOSAppAction::ShowWhatIsNewModal {
    static constexpr Kind kind = Kind::showWhatIsNewModal;
    static constexpr std::string_view name = "showWhatIsNewModal";
};

struct iOSAppAction::DismissWhatIsNewModal {
    static constexpr Kind kind = Kind::dismissWhatIsNewModal;
    static constexpr std::string_view name = "dismissWhatIsNewModal";
};

struct iOSAppAction::DidDismissWhatIsNewModal {
    static constexpr Kind kind = Kind::didDismissWhatIsNewModal;
    static constexpr std::string_view name = "didDismissWhatIsNewModal";
};

struct iOSAppAction::ShowIntegrationsModal {
    static constexpr Kind kind = Kind::showIntegrationsModal;
    static constexpr std::string_view name = "showIntegrationsModal";
};

struct iOSAppAction::DismissIntegrationsModal {
    static constexpr Kind kind = Kind::dismissIntegrationsModal;
    static constexpr std::string_view name = "dismissIntegrationsModal";
};

struct iOSAppAction::DidDismissIntegrationsModal {
    static constexpr Kind kind = Kind::didDismissIntegrationsModal;
    static constexpr std::string_view name = "didDismissIntegrationsModal";
};

struct iOSAppAction::ShowIntegrationModal {
    static constexpr Kind kind = Kind::showIntegrationModal;
    static constexpr std::string_view name = "showIntegrationModal";
    Models::IntegrationType integration;
};

struct iOSAppAction::DismissIntegrationModal {
    static constexpr Kind kind = Kind::dismissIntegrationModal;
    static constexpr std::string_view name = "dismissIntegrationModal";
    Models::IntegrationType integration;
};

struct iOSAppAction::DidDismissIntegrationModal {
    static constexpr Kind kind = Kind::didDismissIntegrationModal;
    static constexpr std::string_view name = "didDismissIntegrationModal";
    Models::IntegrationType integration;
};

struct iOSAppAction::ShowAppIconModal {
    static constexpr Kind kind = Kind::showAppIconModal;
    static constexpr std::string_view name = "showAppIconModal";
};

struct iOSAppAction::DismissAppIconModal {
    static constexpr Kind kind = Kind::dismissAppIconModal;
    static constexpr std::string_view name = "dismissAppIconModal";
};

struct iOSAppAction::DidDismissAppIconModal {
    static constexpr Kind kind = Kind::didDismissAppIconModal;
    static constexpr std::string_view name = "didDismissAppIconModal";
};

struct iOSAppAction::ShowRoutinesModal {
    static constexpr Kind kind = Kind::showRoutinesModal;
    static constexpr std::string_view name = "showRoutinesModal";
};

struct iOSAppAction::DismissRoutinesModal {
    static constexpr Kind kind = Kind::dismissRoutinesModal;
    static constexpr std::string_view name = "dismissRoutinesModal";
};

struct iOSAppAction::ShowRoutineDetailModal {
    static constexpr Kind kind = Kind::showRoutineDetailModal;
    static constexpr std::string_view name = "showRoutineDetailModal";
    std::optional<Identifier> routineID;
};

struct iOSAppAction::DismissRoutineDetailModal {
    static constexpr Kind kind = Kind::dismissRoutineDetailModal;
    static constexpr std::string_view name = "dismissRoutineDetailModal";
    std::optional<Identifier> routineID;
};

struct iOSAppAction::ShowCustomSystemPromptView {
    static constexpr Kind kind = Kind::showCustomSystemPromptView;
    static constexpr std::string_view name = "showCustomSystemPromptView";
};

struct iOSAppAction::DismissCustomSystemPrompt {
    static constexpr Kind kind = Kind::dismissCustomSystemPrompt;
    static constexpr std::string_view name = "dismissCustomSystemPrompt";
};

struct iOSAppAction::ShowDefaultModelSelectionView {
    static constexpr Kind kind = Kind::showDefaultModelSelectionView;
    static constexpr std::string_view name = "showDefaultModelSelectionView";
};

struct iOSAppAction::DismissDefaultModelSelection {
    static constexpr Kind kind = Kind::dismissDefaultModelSelection;
    static constexpr std::string_view name = "dismissDefaultModelSelection";
};

struct iOSAppAction::ShowAISharingSelectionView {
    static constexpr Kind kind = Kind::showAISharingSelectionView;
    static constexpr std::string_view name = "showAISharingSelectionView";
};

struct iOSAppAction::DismissAISharingSelection {
    static constexpr Kind kind = Kind::dismissAISharingSelection;
    static constexpr std::string_view name = "dismissAISharingSelection";
};

struct iOSAppAction::ShowCalendarAccessModal {
    static constexpr Kind kind = Kind::showCalendarAccessModal;
    static constexpr std::string_view name = "showCalendarAccessModal";
};

struct iOSAppAction::DismissCalendarAccessModal {
    static constexpr Kind kind = Kind::dismissCalendarAccessModal;
    static constexpr std::string_view name = "dismissCalendarAccessModal";
};

struct iOSAppAction::DidDismissCalendarAccessModal {
    static constexpr Kind kind = Kind::didDismissCalendarAccessModal;
    static constexpr std::string_view name = "didDismissCalendarAccessModal";
};

struct iOSAppAction::ShowFileAccessModal {
    static constexpr Kind kind = Kind::showFileAccessModal;
    static constexpr std::string_view name = "showFileAccessModal";
};

struct iOSAppAction::DismissFileAccessModal {
    static constexpr Kind kind = Kind::dismissFileAccessModal;
    static constexpr std::string_view name = "dismissFileAccessModal";
};

struct iOSAppAction::DidDismissFileAccessModal {
    static constexpr Kind kind = Kind::didDismissFileAccessModal;
    static constexpr std::string_view name = "didDismissFileAccessModal";
};

struct iOSAppAction::ShowSpaceMacAccessModal {
    static constexpr Kind kind = Kind::showSpaceMacAccessModal;
    static constexpr std::string_view name = "showSpaceMacAccessModal";
};

struct iOSAppAction::DismissSpaceMacAccessModal {
    static constexpr Kind kind = Kind::dismissSpaceMacAccessModal;
    static constexpr std::string_view name = "dismissSpaceMacAccessModal";
};

struct iOSAppAction::ShowSpaceMacAccessDetail {
    static constexpr Kind kind = Kind::showSpaceMacAccessDetail;
    static constexpr std::string_view name = "showSpaceMacAccessDetail";
    Identifier spaceID;
};

struct iOSAppAction::DismissSpaceMacAccessDetail {
    static constexpr Kind kind = Kind::dismissSpaceMacAccessDetail;
    static constexpr std::string_view name = "dismissSpaceMacAccessDetail";
    Identifier spaceID;
};

struct iOSAppAction::ShowAlert {
    static constexpr Kind kind = Kind::showAlert;
    static constexpr std::string_view name = "showAlert";
    AlertState alert;
};

struct iOSAppAction::DismissAlert {
    static constexpr Kind kind = Kind::dismissAlert;
    static constexpr std::string_view name = "dismissAlert";
};

struct iOSAppAction::ShowError {
    static constexpr Kind kind = Kind::showError;
    static constexpr std::string_view name = "showError";
    std::exception_ptr error;
};

struct iOSAppAction::ErrorBeforeSavingFilesToSandbox {
    static constexpr Kind kind = Kind::errorBeforeSavingFilesToSandbox;
    static constexpr std::string_view name = "errorBeforeSavingFilesToSandbox";
    std::exception_ptr error;
};

struct iOSAppAction::ShowConfirmationMessage {
    static constexpr Kind kind = Kind::showConfirmationMessage;
    static constexpr std::string_view name = "showConfirmationMessage";
    std::string message;
};

struct iOSAppAction::DidHaveAIError {
    static constexpr Kind kind = Kind::didHaveAIError;
    static constexpr std::string_view name = "didHaveAIError";
    Identifier attachmentID;
    std::string message;
};

struct iOSAppAction::DismissToast {
    static constexpr Kind kind = Kind::dismissToast;
    static constexpr std::string_view name = "dismissToast";
    Toast toast;
};

struct iOSAppAction::DidStartInteractingWithToast {
    static constexpr Kind kind = Kind::didStartInteractingWithToast;
    static constexpr std::string_view name = "didStartInteractingWithToast";
};

struct iOSAppAction::DidFinishInteractingWithToast {
    static constexpr Kind kind = Kind::didFinishInteractingWithToast;
    static constexpr std::string_view name = "didFinishInteractingWithToast";
};

struct iOSAppAction::ReachabilityChanged {
    static constexpr Kind kind = Kind::reachabilityChanged;
    static constexpr std::string_view name = "reachabilityChanged";
    bool isConnected{};
};

struct iOSAppAction::DidCreateNewAccount {
    static constexpr Kind kind = Kind::didCreateNewAccount;
    static constexpr std::string_view name = "didCreateNewAccount";
    Models::CurrentAccount account;
    Models::AccountKey key;
};

struct iOSAppAction::DidSendCodeToEmail {
    static constexpr Kind kind = Kind::didSendCodeToEmail;
    static constexpr std::string_view name = "didSendCodeToEmail";
    Models::Email email;
    Models::CurrentDevice device;
};

struct iOSAppAction::PromptUserToEnterFullName {
    static constexpr Kind kind = Kind::promptUserToEnterFullName;
    static constexpr std::string_view name = "promptUserToEnterFullName";
    Models::Email email;
    std::string code;
    Models::CurrentDevice device;
};

struct iOSAppAction::PromptUserToEnterAccountKey {
    static constexpr Kind kind = Kind::promptUserToEnterAccountKey;
    static constexpr std::string_view name = "promptUserToEnterAccountKey";
    Models::RemoteCurrentAccount account;
    Models::CurrentDevice device;
};

struct iOSAppAction::DidFinishAccountSetup {
    static constexpr Kind kind = Kind::didFinishAccountSetup;
    static constexpr std::string_view name = "didFinishAccountSetup";
    Models::CurrentDevice device;
    Models::CurrentAccount account;
};

struct iOSAppAction::DidLoadUser {
    static constexpr Kind kind = Kind::didLoadUser;
    static constexpr std::string_view name = "didLoadUser";
    Models::CurrentUser user;
};

struct iOSAppAction::PromptUserToAuthenticate {
    static constexpr Kind kind = Kind::promptUserToAuthenticate;
    static constexpr std::string_view name = "promptUserToAuthenticate";
};

struct iOSAppAction::StartSigningOut {
    static constexpr Kind kind = Kind::startSigningOut;
    static constexpr std::string_view name = "startSigningOut";
};

struct iOSAppAction::SignOut {
    static constexpr Kind kind = Kind::signOut;
    static constexpr std::string_view name = "signOut";
};

struct iOSAppAction::ShareCurrentDevice {
    static constexpr Kind kind = Kind::shareCurrentDevice;
    static constexpr std::string_view name = "shareCurrentDevice";
    Models::CurrentDevice device;
};

struct iOSAppAction::LeaveSpace {
    static constexpr Kind kind = Kind::leaveSpace;
    static constexpr std::string_view name = "leaveSpace";
    Identifier spaceID;
};

struct iOSAppAction::DidRemoveSpace {
    static constexpr Kind kind = Kind::didRemoveSpace;
    static constexpr std::string_view name = "didRemoveSpace";
    Identifier spaceID;
    std::vector<Identifier> itemIDs;
};

struct iOSAppAction::DidRenameSpace {
    static constexpr Kind kind = Kind::didRenameSpace;
    static constexpr std::string_view name = "didRenameSpace";
    Identifier spaceID;
    std::string newName;
};

struct iOSAppAction::ShareSpace {
    static constexpr Kind kind = Kind::shareSpace;
    static constexpr std::string_view name = "shareSpace";
    Identifier spaceID;
};

struct iOSAppAction::JoinTimelineViaLink {
    static constexpr Kind kind = Kind::joinTimelineViaLink;
    static constexpr std::string_view name = "joinTimelineViaLink";
    Identifier timelineID;
    Data key;
};

struct iOSAppAction::DidStartImportingLocalAssets {
    static constexpr Kind kind = Kind::didStartImportingLocalAssets;
    static constexpr std::string_view name = "didStartImportingLocalAssets";
    std::vector<LocalAsset> assets;
};

struct iOSAppAction::DidCancelImportingLocalAssets {
    static constexpr Kind kind = Kind::didCancelImportingLocalAssets;
    static constexpr std::string_view name = "didCancelImportingLocalAssets";
    std::vector<LocalAsset> assets;
};

struct iOSAppAction::StartImportingLocalAssets {
    static constexpr Kind kind = Kind::startImportingLocalAssets;
    static constexpr std::string_view name = "startImportingLocalAssets";
    std::vector<LocalAsset> assets;
};

struct iOSAppAction::StartReimportingFileAttachments {
    static constexpr Kind kind = Kind::startReimportingFileAttachments;
    static constexpr std::string_view name = "startReimportingFileAttachments";
    std::vector<ReimportAttachmentsInfo> infos;
};

struct iOSAppAction::GeneratedThumbnailAssets {
    static constexpr Kind kind = Kind::generatedThumbnailAssets;
    static constexpr std::string_view name = "generatedThumbnailAssets";
    std::vector<LocalAsset::File> files;
    Identifier spaceID;
};

struct iOSAppAction::StartUpload {
    static constexpr Kind kind = Kind::startUpload;
    static constexpr std::string_view name = "startUpload";
    Models::Upload upload;
};

struct iOSAppAction::DidFailToUploadToMissingSpace {
    static constexpr Kind kind = Kind::didFailToUploadToMissingSpace;
    static constexpr std::string_view name = "didFailToUploadToMissingSpace";
    Identifier identifier;
};

struct iOSAppAction::StartDownload {
    static constexpr Kind kind = Kind::startDownload;
    static constexpr std::string_view name = "startDownload";
    Models::Download download;
};

struct iOSAppAction::DownloadAttachment {
    static constexpr Kind kind = Kind::downloadAttachment;
    static constexpr std::string_view name = "downloadAttachment";
    Identifier attachmentID;
    std::optional<Data> key;
};

struct iOSAppAction::HandleBackgroundURLSession {
    static constexpr Kind kind = Kind::handleBackgroundURLSession;
    static constexpr std::string_view name = "handleBackgroundURLSession";
    std::string identifier;
    std::function<void()> completion;
};

struct iOSAppAction::StartSmartDocumentUpload {
    static constexpr Kind kind = Kind::startSmartDocumentUpload;
    static constexpr std::string_view name = "startSmartDocumentUpload";
    Models::SmartDocumentUpload upload;
};

struct iOSAppAction::DidStartProcessingSmartDocument {
    static constexpr Kind kind = Kind::didStartProcessingSmartDocument;
    static constexpr std::string_view name = "didStartProcessingSmartDocument";
    Identifier attachmentID;
};

struct iOSAppAction::DidFinishProcessingSmartDocument {
    static constexpr Kind kind = Kind::didFinishProcessingSmartDocument;
    static constexpr std::string_view name = "didFinishProcessingSmartDocument";
    Identifier attachmentID;
};

struct iOSAppAction::DidReceiveSmartDocumentStreamChunk {
    static constexpr Kind kind = Kind::didReceiveSmartDocumentStreamChunk;
    static constexpr std::string_view name = "didReceiveSmartDocumentStreamChunk";
    Identifier attachmentID;
    std::string chunk;
};

struct iOSAppAction::DidStartDownloadingLocalModel {
    static constexpr Kind kind = Kind::didStartDownloadingLocalModel;
    static constexpr std::string_view name = "didStartDownloadingLocalModel";
    Models::LocalModel model;
};

struct iOSAppAction::UpdateDownloadLocalModelProgress {
    static constexpr Kind kind = Kind::updateDownloadLocalModelProgress;
    static constexpr std::string_view name = "updateDownloadLocalModelProgress";
    Models::LocalModel model;
    double progress{};
};

struct iOSAppAction::DidFinishDownloadingLocalModel {
    static constexpr Kind kind = Kind::didFinishDownloadingLocalModel;
    static constexpr std::string_view name = "didFinishDownloadingLocalModel";
    Models::LocalModel model;
};

struct iOSAppAction::DidFailToDownloadLocalModel {
    static constexpr Kind kind = Kind::didFailToDownloadLocalModel;
    static constexpr std::string_view name = "didFailToDownloadLocalModel";
    Models::LocalModel model;
    std::exception_ptr error;
};

struct iOSAppAction::DidStartVoiceRecording {
    static constexpr Kind kind = Kind::didStartVoiceRecording;
    static constexpr std::string_view name = "didStartVoiceRecording";
    VoiceRecording::Target target;
};

struct iOSAppAction::DidStopVoiceRecording {
    static constexpr Kind kind = Kind::didStopVoiceRecording;
    static constexpr std::string_view name = "didStopVoiceRecording";
};

}  // namespace quoril::ApplicationStore
