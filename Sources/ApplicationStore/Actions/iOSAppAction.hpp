#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quoril::ApplicationStore {

namespace detail {
struct ActionCaseBase {
    virtual ~ActionCaseBase() = default;
};
template <typename Case>
struct ActionCase final : ActionCaseBase {
    explicit ActionCase(Case value) : value(std::move(value)) {}
    Case value;
};
}  // namespace detail

// What the main application asks of its window state: a case tag and the case's immutable payload, shared
// between copies. The case structs are in iOSAppActionCases.hpp.
class iOSAppAction {
public:
    enum class Kind : std::uint8_t {
        selectSpace,
        deselectSpace,
        selectDaySpace,
        didScrollToDay,
        didUpdateToday,
        dismissSpaceItemsView,
        didDismissSpaceItemsView,
        dismissDaysItemsView,
        didDismissDaysItemsView,
        showItemFullScreen,
        dismissItemsFullScreenView,
        didDismissItemsFullScreenView,
        deselectItem,
        showSearchScreen,
        dismissSearchScreen,
        willChangeSizeClass,
        didChangeSizeClass,
        didStartItemsEditingMode,
        didCancelItemsEditingMode,
        activateNextConversationTextInput,
        didActivateConversationTextInput,
        showAddModal,
        dismissAddModal,
        showAddLinkModal,
        dismissAddLinkModal,
        showCreateNoteModal,
        dismissCreateNoteModal,
        showCreateSpaceModal,
        dismissCreateSpaceModal,
        showDatePickerModal,
        dismissDatePickerModal,
        showSpaceActionPicker,
        dismissSpaceActionPicker,
        dismissSpacePickerModal,
        showNotificationsSheet,
        dismissNotificationsSheet,
        showRatePromptModal,
        didDismissRatingPromptModal,
        showSignOutConfirmationModal,
        didDismissSignOutConfirmationModal,
        showThemePickerModal,
        dismissThemePickerModal,
        didDismissThemePickerModal,
        showItemDetailsModal,
        dismissItemDetailsModal,
        showEditNoteModal,
        dismissEditNoteModal,
        showEditLinkedItemsModal,
        dismissEditLinkedItemsModal,
        showConversationModal,
        dismissConversationModal,
        showSmartDocumentModal,
        dismissSmartDocumentModal,
        showConversationSpacePicker,
        dismissConversationSpacePicker,
        showSmartDocumentSpacePicker,
        dismissSmartDocumentSpacePicker,
        showSmartIntegrationSetUpModal,
        dismissSmartIntegrationSetUpModal,
        showConnectIntegrationModal,
        didDismissConnectIntegrationModal,
        showAddToContactsModal,
        dismissAddToContactsModal,
        didDismissAddToContactsModal,
        showAddDeviceToSpacePicker,
        cancelAddingDeviceFromURL,
        showCopyItemsToSpacePicker,
        dismissCopyItemsToSpacePicker,
        didDismissCopyItemsToSpacePicker,
        showMoveItemsToSpacePicker,
        dismissMoveItemsToSpacePicker,
        didDismissMoveItemsToSpacePicker,
        showImportLocalAssetsSpacePicker,
        didCreateItemsToShare,
        didDismissItemsShareSheet,
        shareFile,
        didDismissShareFileSheet,
        showShareSpaceModal,
        dismissShareSpaceModal,
        didDismissShareSpaceModal,
        showPermissionsAlertsBeforeVoiceRecording,
        showAppUpdatesModal,
        dismissAppUpdatesModal,
        didDismissAppUpdatesModal,
        showAuthWithEmailModal,
        dismissAuthWithEmailModal,
        dismissEnterAccountKeyModal,
        dismissSaveAccountKeyModal,
        dismissModal,
        showSettingsSheet,
        dismissSettingsSheet,
        didDismissSettingsSheet,
        resetSettingsState,
        showAccountOptionsModal,
        dismissAccountOptionsModal,
        didDismissAccountOptionsModal,
        showManageStorageModal,
        dismissManageStorageModal,
        didDismissManageStorageModal,
        showShowAccountKeyModal,
        dismissShowAccountKeyModal,
        didDismissShowAccountKeyModal,
        showAvatarEditingModal,
        dismissAvatarEditingModal,
        didDismissAvatarEditingModal,
        showKeyboardShortcutsModal,
        dismissKeyboardShortcutsModal,
        showWhatIsNewModal,
        dismissWhatIsNewModal,
        didDismissWhatIsNewModal,
        showIntegrationsModal,
        dismissIntegrationsModal,
        didDismissIntegrationsModal,
        showIntegrationModal,
        dismissIntegrationModal,
        didDismissIntegrationModal,
        showAppIconModal,
        dismissAppIconModal,
        didDismissAppIconModal,
        showRoutinesModal,
        dismissRoutinesModal,
        showRoutineDetailModal,
        dismissRoutineDetailModal,
        showCustomSystemPromptView,
        dismissCustomSystemPrompt,
        showDefaultModelSelectionView,
        dismissDefaultModelSelection,
        showAISharingSelectionView,
        dismissAISharingSelection,
        showCalendarAccessModal,
        dismissCalendarAccessModal,
        didDismissCalendarAccessModal,
        showFileAccessModal,
        dismissFileAccessModal,
        didDismissFileAccessModal,
        showSpaceMacAccessModal,
        dismissSpaceMacAccessModal,
        showSpaceMacAccessDetail,
        dismissSpaceMacAccessDetail,
        showAlert,
        dismissAlert,
        showError,
        errorBeforeSavingFilesToSandbox,
        showConfirmationMessage,
        didHaveAIError,
        dismissToast,
        didStartInteractingWithToast,
        didFinishInteractingWithToast,
        reachabilityChanged,
        didCreateNewAccount,
        didSendCodeToEmail,
        promptUserToEnterFullName,
        promptUserToEnterAccountKey,
        didFinishAccountSetup,
        didLoadUser,
        promptUserToAuthenticate,
        startSigningOut,
        signOut,
        shareCurrentDevice,
        leaveSpace,
        didRemoveSpace,
        didRenameSpace,
        shareSpace,
        joinTimelineViaLink,
        didStartImportingLocalAssets,
        didCancelImportingLocalAssets,
        startImportingLocalAssets,
        startReimportingFileAttachments,
        generatedThumbnailAssets,
        startUpload,
        didFailToUploadToMissingSpace,
        startDownload,
        downloadAttachment,
        handleBackgroundURLSession,
        startSmartDocumentUpload,
        didStartProcessingSmartDocument,
        didFinishProcessingSmartDocument,
        didReceiveSmartDocumentStreamChunk,
        didStartDownloadingLocalModel,
        updateDownloadLocalModelProgress,
        didFinishDownloadingLocalModel,
        didFailToDownloadLocalModel,
        didStartVoiceRecording,
        didStopVoiceRecording
    };

    struct SelectSpace;
    struct DeselectSpace;
    struct SelectDaySpace;
    struct DidScrollToDay;
    struct DidUpdateToday;
    struct DismissSpaceItemsView;
    struct DidDismissSpaceItemsView;
    struct DismissDaysItemsView;
    struct DidDismissDaysItemsView;
    struct ShowItemFullScreen;
    struct DismissItemsFullScreenView;
    struct DidDismissItemsFullScreenView;
    struct DeselectItem;
    struct ShowSearchScreen;
    struct DismissSearchScreen;
    struct WillChangeSizeClass;
    struct DidChangeSizeClass;
    struct DidStartItemsEditingMode;
    struct DidCancelItemsEditingMode;
    struct ActivateNextConversationTextInput;
    struct DidActivateConversationTextInput;
    struct ShowAddModal;
    struct DismissAddModal;
    struct ShowAddLinkModal;
    struct DismissAddLinkModal;
    struct ShowCreateNoteModal;
    struct DismissCreateNoteModal;
    struct ShowCreateSpaceModal;
    struct DismissCreateSpaceModal;
    struct ShowDatePickerModal;
    struct DismissDatePickerModal;
    struct ShowSpaceActionPicker;
    struct DismissSpaceActionPicker;
    struct DismissSpacePickerModal;
    struct ShowNotificationsSheet;
    struct DismissNotificationsSheet;
    struct ShowRatePromptModal;
    struct DidDismissRatingPromptModal;
    struct ShowSignOutConfirmationModal;
    struct DidDismissSignOutConfirmationModal;
    struct ShowThemePickerModal;
    struct DismissThemePickerModal;
    struct DidDismissThemePickerModal;
    struct ShowItemDetailsModal;
    struct DismissItemDetailsModal;
    struct ShowEditNoteModal;
    struct DismissEditNoteModal;
    struct ShowEditLinkedItemsModal;
    struct DismissEditLinkedItemsModal;
    struct ShowConversationModal;
    struct DismissConversationModal;
    struct ShowSmartDocumentModal;
    struct DismissSmartDocumentModal;
    struct ShowConversationSpacePicker;
    struct DismissConversationSpacePicker;
    struct ShowSmartDocumentSpacePicker;
    struct DismissSmartDocumentSpacePicker;
    struct ShowSmartIntegrationSetUpModal;
    struct DismissSmartIntegrationSetUpModal;
    struct ShowConnectIntegrationModal;
    struct DidDismissConnectIntegrationModal;
    struct ShowAddToContactsModal;
    struct DismissAddToContactsModal;
    struct DidDismissAddToContactsModal;
    struct ShowAddDeviceToSpacePicker;
    struct CancelAddingDeviceFromURL;
    struct ShowCopyItemsToSpacePicker;
    struct DismissCopyItemsToSpacePicker;
    struct DidDismissCopyItemsToSpacePicker;
    struct ShowMoveItemsToSpacePicker;
    struct DismissMoveItemsToSpacePicker;
    struct DidDismissMoveItemsToSpacePicker;
    struct ShowImportLocalAssetsSpacePicker;
    struct DidCreateItemsToShare;
    struct DidDismissItemsShareSheet;
    struct ShareFile;
    struct DidDismissShareFileSheet;
    struct ShowShareSpaceModal;
    struct DismissShareSpaceModal;
    struct DidDismissShareSpaceModal;
    struct ShowPermissionsAlertsBeforeVoiceRecording;
    struct ShowAppUpdatesModal;
    struct DismissAppUpdatesModal;
    struct DidDismissAppUpdatesModal;
    struct ShowAuthWithEmailModal;
    struct DismissAuthWithEmailModal;
    struct DismissEnterAccountKeyModal;
    struct DismissSaveAccountKeyModal;
    struct DismissModal;
    struct ShowSettingsSheet;
    struct DismissSettingsSheet;
    struct DidDismissSettingsSheet;
    struct ResetSettingsState;
    struct ShowAccountOptionsModal;
    struct DismissAccountOptionsModal;
    struct DidDismissAccountOptionsModal;
    struct ShowManageStorageModal;
    struct DismissManageStorageModal;
    struct DidDismissManageStorageModal;
    struct ShowShowAccountKeyModal;
    struct DismissShowAccountKeyModal;
    struct DidDismissShowAccountKeyModal;
    struct ShowAvatarEditingModal;
    struct DismissAvatarEditingModal;
    struct DidDismissAvatarEditingModal;
    struct ShowKeyboardShortcutsModal;
    struct DismissKeyboardShortcutsModal;
    struct ShowWhatIsNewModal;
    struct DismissWhatIsNewModal;
    struct DidDismissWhatIsNewModal;
    struct ShowIntegrationsModal;
    struct DismissIntegrationsModal;
    struct DidDismissIntegrationsModal;
    struct ShowIntegrationModal;
    struct DismissIntegrationModal;
    struct DidDismissIntegrationModal;
    struct ShowAppIconModal;
    struct DismissAppIconModal;
    struct DidDismissAppIconModal;
    struct ShowRoutinesModal;
    struct DismissRoutinesModal;
    struct ShowRoutineDetailModal;
    struct DismissRoutineDetailModal;
    struct ShowCustomSystemPromptView;
    struct DismissCustomSystemPrompt;
    struct ShowDefaultModelSelectionView;
    struct DismissDefaultModelSelection;
    struct ShowAISharingSelectionView;
    struct DismissAISharingSelection;
    struct ShowCalendarAccessModal;
    struct DismissCalendarAccessModal;
    struct DidDismissCalendarAccessModal;
    struct ShowFileAccessModal;
    struct DismissFileAccessModal;
    struct DidDismissFileAccessModal;
    struct ShowSpaceMacAccessModal;
    struct DismissSpaceMacAccessModal;
    struct ShowSpaceMacAccessDetail;
    struct DismissSpaceMacAccessDetail;
    struct ShowAlert;
    struct DismissAlert;
    struct ShowError;
    struct ErrorBeforeSavingFilesToSandbox;
    struct ShowConfirmationMessage;
    struct DidHaveAIError;
    struct DismissToast;
    struct DidStartInteractingWithToast;
    struct DidFinishInteractingWithToast;
    struct ReachabilityChanged;
    struct DidCreateNewAccount;
    struct DidSendCodeToEmail;
    struct PromptUserToEnterFullName;
    struct PromptUserToEnterAccountKey;
    struct DidFinishAccountSetup;
    struct DidLoadUser;
    struct PromptUserToAuthenticate;
    struct StartSigningOut;
    struct SignOut;
    struct ShareCurrentDevice;
    struct LeaveSpace;
    struct DidRemoveSpace;
    struct DidRenameSpace;
    struct ShareSpace;
    struct JoinTimelineViaLink;
    struct DidStartImportingLocalAssets;
    struct DidCancelImportingLocalAssets;
    struct StartImportingLocalAssets;
    struct StartReimportingFileAttachments;
    struct GeneratedThumbnailAssets;
    struct StartUpload;
    struct DidFailToUploadToMissingSpace;
    struct StartDownload;
    struct DownloadAttachment;
    struct HandleBackgroundURLSession;
    struct StartSmartDocumentUpload;
    struct DidStartProcessingSmartDocument;
    struct DidFinishProcessingSmartDocument;
    struct DidReceiveSmartDocumentStreamChunk;
    struct DidStartDownloadingLocalModel;
    struct UpdateDownloadLocalModelProgress;
    struct DidFinishDownloadingLocalModel;
    struct DidFailToDownloadLocalModel;
    struct DidStartVoiceRecording;
    struct DidStopVoiceRecording;

    template <typename Case, typename = decltype(Case::kind)>
    iOSAppAction(Case value)
        : kind_(Case::kind), case_(std::make_shared<const detail::ActionCase<Case>>(std::move(value))) {}

    Kind kind() const noexcept { return kind_; }
    template <typename Case>
    bool is() const noexcept {
        return kind_ == Case::kind;
    }
    // The case's payload, or null for another case.
    template <typename Case>
    const Case* as() const noexcept {
        return is<Case>() ? &static_cast<const detail::ActionCase<Case>&>(*case_).value : nullptr;
    }
    // The case's payload; throws std::logic_error for another case.
    template <typename Case>
    const Case& get() const {
        if (!is<Case>()) throwWrongCase();
        return static_cast<const detail::ActionCase<Case>&>(*case_).value;
    }

    static std::string_view name(Kind kind) noexcept;
    // The case name and, for most cases with a payload, its identifiers, counts or flags in parentheses:
    // never a key, a code, a link, a path or contact data.
    std::string description() const;

private:
    // Out of line: the throw is not expanded into every switch that reads payloads.
    [[noreturn]] static void throwWrongCase();

    Kind kind_;
    std::shared_ptr<const detail::ActionCaseBase> case_;
};

}  // namespace quoril::ApplicationStore
