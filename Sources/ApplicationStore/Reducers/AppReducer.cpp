#include "ApplicationStore/Reducers/AppReducer.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Helpers/LogCategories.hpp"
#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

using A = iOSAppAction;
using Kind = A::Kind;
using SpacePath = iOSAppState::SpacePath;
using SettingsPath = SettingsState::SettingsPath;

// --- modals

void setModal(iOSAppState& state, Modal modal) { state.modal = Shared<Modal>(std::move(modal)); }

template <typename Case>
bool modalIs(const iOSAppState& state) {
    return state.modal && (*state.modal)->as<Case>();
}

template <typename Case>
void clearModalIf(iOSAppState& state) {
    if (modalIs<Case>(state)) state.modal.reset();
}

// The copy and move pickers: closing them also leaves one editing mode.
template <typename Case>
void closePickerLeavingEditing(iOSAppState& state) {
    if (!modalIs<Case>(state)) return;
    state.modal.reset();
    if (state.isInItemsEditingModeForSpaces)
        state.isInItemsEditingModeForSpaces = false;
    else if (state.isInItemsEditingModeForDaySpaces)
        state.isInItemsEditingModeForDaySpaces = false;
}

void showPermissionsAlerts(iOSAppState& state, const VoiceRecording::Target& target) {
    if (modalIs<Modal::SmartDocument>(state))
        state.modalToRestoreAfterVoiceRecordingPermissions = state.modal;
    else if (!modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state))
        state.modalToRestoreAfterVoiceRecordingPermissions.reset();
    setModal(state, Modal::PermissionsAlertsBeforeVoiceRecording{target});
}

void didStartVoiceRecording(iOSAppState& state, const VoiceRecording::Target& target) {
    if (modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state))
        state.modal = state.modalToRestoreAfterVoiceRecordingPermissions;
    else if (modalIs<Modal::AddModal>(state))
        state.modal.reset();
    state.modalToRestoreAfterVoiceRecordingPermissions.reset();
    state.present(Toast::recording(target));
}

void dismissModal(iOSAppState& state) {
    if (modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state) &&
        state.modalToRestoreAfterVoiceRecordingPermissions)
        state.modal = state.modalToRestoreAfterVoiceRecordingPermissions;
    else
        state.modal.reset();
    state.modalToRestoreAfterVoiceRecordingPermissions.reset();
}

// --- navigation

bool isDayPath(const SpacePath& path) { return path.daySpace() != nullptr; }

void openPath(iOSAppState& state, std::optional<SpacePath> path) {
    state.spacePath = std::move(path);
    state.modal.reset();
    state.isShowingSearchAtRoot = false;
}

void closePathOfSpace(iOSAppState& state, const Identifier& spaceID) {
    if (state.spacePath && state.spacePath->spaceID() == spaceID) state.spacePath.reset();
}

void closePathOfKind(iOSAppState& state, const Identifier& spaceID, bool dayPath) {
    if (state.spacePath && isDayPath(*state.spacePath) == dayPath && state.spacePath->spaceID() == spaceID)
        state.spacePath.reset();
}

std::optional<Identifier> shownItem(const std::optional<SpacePath>& path) {
    return path ? path->fullScreenItemID() : std::nullopt;
}

void showItemFullScreen(iOSAppState& state, const A::ShowItemFullScreen& action) {
    if (shownItem(state.spacePath) == action.itemID) return;
    if (state.modal) {
        if (const auto* document = (*state.modal)->as<Modal::SmartDocument>();
            document && document->content.itemID() == action.itemID)
            return;
    }
    openPath(state, action.spacePath);
}

void didDismissItemsFullScreenView(iOSAppState& state, const SpacePath& path) {
    if (state.isItemsViewChangingHorizontalSizeClass) return;
    const auto current = shownItem(state.spacePath);
    if (current && current == path.fullScreenItemID()) state.spacePath->setFullScreenView(std::nullopt);
}

void dismissItemsFullScreenView(iOSAppState& state, const SpacePath& path) {
    if (!state.spacePath || !shownItem(state.spacePath) || !path.fullScreenItemID()) return;
    const auto& current = *state.spacePath;
    const bool samePlace = isDayPath(current) ? isDayPath(path) && *current.daySpace() == *path.daySpace()
                                              : !isDayPath(path) && current.spaceID() == path.spaceID();
    if (samePlace) state.spacePath->setFullScreenView(std::nullopt);
}

void didScrollToDay(iOSAppState& state, const Models::DayDate& day) {
    if (!state.spacePath || !isDayPath(*state.spacePath)) return;
    const auto& current = *state.spacePath->daySpace();
    state.spacePath = SpacePath(SpacePath::DaySpaceCase{
        Models::DaySpace(day, current.spaceID(), current.isAccountSpace), state.spacePath->fullScreenView()});
}

void setEditing(iOSAppState& state, const SpacePath& path, bool editing) {
    (isDayPath(path) ? state.isInItemsEditingModeForDaySpaces : state.isInItemsEditingModeForSpaces) = editing;
}

// --- settings

void openSettings(iOSAppState& state, std::optional<SettingsPath> page, bool closeModal = true) {
    state.spacePath.reset();
    if (closeModal) state.modal.reset();
    state.settingsState = SettingsState{std::move(page), std::nullopt};
}

void moveInSettings(iOSAppState& state, SettingsPath page) {
    if (state.settingsState) state.settingsState->selectedPath = std::move(page);
}

const SettingsPath* selectedPage(const iOSAppState& state) {
    if (!state.settingsState || !state.settingsState->selectedPath) return nullptr;
    return &*state.settingsState->selectedPath;
}

template <typename Case, typename Matches>
void goBack(iOSAppState& state, std::optional<SettingsPath> target, Matches matches) {
    const auto* page = selectedPage(state);
    if (!page) return;
    const auto* selected = page->as<Case>();
    if (selected && matches(*selected)) state.settingsState->selectedPath = std::move(target);
}

template <typename Case>
void goBack(iOSAppState& state, std::optional<SettingsPath> target) {
    goBack<Case>(state, std::move(target), [](const Case&) { return true; });
}

template <typename Case, typename Matches>
void closeSettingsOn(iOSAppState& state, Matches matches) {
    const auto* page = selectedPage(state);
    if (!page) return;
    const auto* selected = page->as<Case>();
    if (selected && matches(*selected)) state.settingsState.reset();
}

template <typename Case>
void closeSettingsOn(iOSAppState& state) {
    closeSettingsOn<Case>(state, [](const Case&) { return true; });
}

bool isAccountKeyPage(const SettingsPath::AccountOptions& page) {
    return page.path && std::holds_alternative<SettingsPath::AccountKeyState>(*page.path);
}

bool isStoragePage(const SettingsPath::AccountOptions& page) {
    return page.path && std::holds_alternative<SettingsPath::StorageManagement>(*page.path);
}

const SettingsPath integrationsRoot = SettingsPath::Integrations{};

// --- account and progress

void removeAssets(iOSAppState& state, const std::vector<LocalAsset>& assets) {
    std::vector<LocalAsset> kept;
    for (const auto& pending : *state.assetsReadyToBeImportedPendingSpaceSelection) {
        const bool removed = std::any_of(assets.begin(), assets.end(),
                                         [&pending](const LocalAsset& asset) { return asset.id() == pending.id(); });
        if (!removed) kept.push_back(pending);
    }
    if (kept.size() != state.assetsReadyToBeImportedPendingSpaceSelection->size())
        state.assetsReadyToBeImportedPendingSpaceSelection = std::move(kept);
}

// The transition of one action; false when nothing at all may change.
bool transition(iOSAppState& state, const iOSAppAction& action) {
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
        case Kind::showThemePickerModal: setModal(state, Modal::ThemePicker{action.get<A::ShowThemePickerModal>().spaceID}); break;
        case Kind::dismissThemePickerModal:
        case Kind::didDismissThemePickerModal: {
            const auto& spaceID = action.kind() == Kind::dismissThemePickerModal
                                      ? action.get<A::DismissThemePickerModal>().spaceID
                                      : action.get<A::DidDismissThemePickerModal>().spaceID;
            if (state.modal) {
                if (const auto* picker = (*state.modal)->as<Modal::ThemePicker>(); picker && picker->spaceID == spaceID)
                    state.modal.reset();
            }
            break;
        }
        case Kind::showItemDetailsModal: setModal(state, Modal::ItemDetails{action.get<A::ShowItemDetailsModal>().itemID}); break;
        case Kind::dismissItemDetailsModal: clearModalIf<Modal::ItemDetails>(state); break;
        case Kind::showEditNoteModal: {
            const auto& show = action.get<A::ShowEditNoteModal>();
            setModal(state, Modal::EditNote{show.attachment, show.spaceID});
            break;
        }
        case Kind::dismissEditNoteModal: clearModalIf<Modal::EditNote>(state); break;
        case Kind::showEditLinkedItemsModal:
            setModal(state, Modal::EditLinkedItems{action.get<A::ShowEditLinkedItemsModal>().content});
            break;
        case Kind::dismissEditLinkedItemsModal: clearModalIf<Modal::EditLinkedItems>(state); break;
        case Kind::showConversationModal:
            setModal(state, Modal::SmartDocument{action.get<A::ShowConversationModal>().content});
            break;
        case Kind::dismissConversationModal: clearModalIf<Modal::Conversation>(state); break;
        case Kind::showSmartDocumentModal:
            setModal(state, Modal::SmartDocument{action.get<A::ShowSmartDocumentModal>().content});
            break;
        case Kind::dismissSmartDocumentModal:
            if (modalIs<Modal::SmartDocument>(state) || modalIs<Modal::Conversation>(state)) state.modal.reset();
            break;
        case Kind::showConversationSpacePicker:
            setModal(state, Modal::SmartDocumentSpacePicker{action.get<A::ShowConversationSpacePicker>().content});
            break;
        case Kind::dismissConversationSpacePicker: clearModalIf<Modal::ConversationSpacePicker>(state); break;
        case Kind::showSmartDocumentSpacePicker:
            setModal(state, Modal::SmartDocumentSpacePicker{action.get<A::ShowSmartDocumentSpacePicker>().content});
            break;
        case Kind::dismissSmartDocumentSpacePicker:
            if (modalIs<Modal::SmartDocumentSpacePicker>(state) || modalIs<Modal::ConversationSpacePicker>(state))
                state.modal.reset();
            break;
        case Kind::showSmartIntegrationSetUpModal:
            setModal(state, Modal::SmartIntegrationSetUpModal{action.get<A::ShowSmartIntegrationSetUpModal>().content});
            break;
        case Kind::dismissSmartIntegrationSetUpModal: clearModalIf<Modal::SmartIntegrationSetUpModal>(state); break;
        case Kind::showConnectIntegrationModal:
            setModal(state, Modal::ConnectIntegration{action.get<A::ShowConnectIntegrationModal>().integration});
            break;
        case Kind::didDismissConnectIntegrationModal:
            if (state.modal) {
                const auto* connect = (*state.modal)->as<Modal::ConnectIntegration>();
                if (connect && connect->integration == action.get<A::DidDismissConnectIntegrationModal>().integration)
                    state.modal.reset();
            }
            break;
        case Kind::showAddToContactsModal:
            setModal(state, Modal::AddToContacts{action.get<A::ShowAddToContactsModal>().contact});
            break;
        case Kind::dismissAddToContactsModal:
        case Kind::didDismissAddToContactsModal: clearModalIf<Modal::AddToContacts>(state); break;
        case Kind::showAddDeviceToSpacePicker: {
            const auto& show = action.get<A::ShowAddDeviceToSpacePicker>();
            setModal(state, Modal::AddDeviceToSpace{show.deviceID, show.publicSealingKey});
            break;
        }
        case Kind::cancelAddingDeviceFromURL: clearModalIf<Modal::AddDeviceToSpace>(state); break;
        case Kind::showCopyItemsToSpacePicker:
            setModal(state, Modal::CopyItemsToSpace{action.get<A::ShowCopyItemsToSpacePicker>().itemIDs});
            break;
        case Kind::dismissCopyItemsToSpacePicker:
        case Kind::didDismissCopyItemsToSpacePicker: closePickerLeavingEditing<Modal::CopyItemsToSpace>(state); break;
        case Kind::showMoveItemsToSpacePicker: {
            const auto& show = action.get<A::ShowMoveItemsToSpacePicker>();
            setModal(state, Modal::MoveItemsToSpace{show.spaceID, show.day, show.itemIDs});
            break;
        }
        case Kind::dismissMoveItemsToSpacePicker:
        case Kind::didDismissMoveItemsToSpacePicker: closePickerLeavingEditing<Modal::MoveItemsToSpace>(state); break;
        case Kind::showImportLocalAssetsSpacePicker: {
            const auto& assets = action.get<A::ShowImportLocalAssetsSpacePicker>().assets;
            if (assets.empty() || state.spacePath) break;
            auto pending = *state.assetsReadyToBeImportedPendingSpaceSelection;
            pending.insert(pending.end(), assets.begin(), assets.end());
            state.assetsReadyToBeImportedPendingSpaceSelection = std::move(pending);
            setModal(state, Modal::SpacePicker{});
            break;
        }
        case Kind::didCreateItemsToShare:
            setModal(state, Modal::ItemsShareSheet{action.get<A::DidCreateItemsToShare>().items});
            break;
        case Kind::didDismissItemsShareSheet:
            if (!modalIs<Modal::ItemsShareSheet>(state)) break;
            state.modal.reset();
            if (action.get<A::DidDismissItemsShareSheet>().isCompleted && state.spacePath)
                setEditing(state, *state.spacePath, false);
            break;
        case Kind::shareFile: setModal(state, Modal::ShareFile{action.get<A::ShareFile>().url}); break;
        case Kind::didDismissShareFileSheet: clearModalIf<Modal::ShareFile>(state); break;
        case Kind::showShareSpaceModal: {
            const auto& show = action.get<A::ShowShareSpaceModal>();
            setModal(state, Modal::ShareSpace{show.url, show.spaceID});
            break;
        }
        case Kind::dismissShareSpaceModal:
        case Kind::didDismissShareSpaceModal: clearModalIf<Modal::ShareSpace>(state); break;
        case Kind::showPermissionsAlertsBeforeVoiceRecording:
            showPermissionsAlerts(state, action.get<A::ShowPermissionsAlertsBeforeVoiceRecording>().target);
            break;
        case Kind::showAppUpdatesModal:
            if (!state.modal && !state.settingsState)
                setModal(state, Modal::AppUpdateCase{action.get<A::ShowAppUpdatesModal>().update});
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

        // Settings.
        case Kind::showSettingsSheet:
            if (!state.settingsState) openSettings(state, std::nullopt);
            break;
        case Kind::dismissSettingsSheet:
        case Kind::didDismissSettingsSheet:
        case Kind::resetSettingsState: state.settingsState.reset(); break;
        case Kind::showAccountOptionsModal: openSettings(state, SettingsPath::AccountOptions{}); break;
        case Kind::dismissAccountOptionsModal: goBack<SettingsPath::AccountOptions>(state, std::nullopt); break;
        case Kind::didDismissAccountOptionsModal: closeSettingsOn<SettingsPath::AccountOptions>(state); break;
        case Kind::showManageStorageModal:
            openSettings(state, SettingsPath::AccountOptions{SettingsPath::StorageManagement{}});
            break;
        case Kind::dismissManageStorageModal:
            goBack<SettingsPath::AccountOptions>(state, SettingsPath::AccountOptions{}, isStoragePage);
            break;
        case Kind::didDismissManageStorageModal:
            closeSettingsOn<SettingsPath::AccountOptions>(state, isStoragePage);
            break;
        case Kind::showShowAccountKeyModal: {
            const auto& show = action.get<A::ShowShowAccountKeyModal>();
            openSettings(state, SettingsPath::AccountOptions{SettingsPath::AccountKeyState{show.key, show.account}});
            break;
        }
        case Kind::dismissShowAccountKeyModal:
            goBack<SettingsPath::AccountOptions>(state, SettingsPath::AccountOptions{}, isAccountKeyPage);
            break;
        case Kind::didDismissShowAccountKeyModal:
            closeSettingsOn<SettingsPath::AccountOptions>(state, isAccountKeyPage);
            break;
        case Kind::showAvatarEditingModal: openSettings(state, SettingsPath::AvatarEditing{}); break;
        case Kind::dismissAvatarEditingModal: goBack<SettingsPath::AvatarEditing>(state, std::nullopt); break;
        case Kind::didDismissAvatarEditingModal: closeSettingsOn<SettingsPath::AvatarEditing>(state); break;
        case Kind::showKeyboardShortcutsModal: openSettings(state, SettingsPath::KeyboardShortcuts{}); break;
        case Kind::dismissKeyboardShortcutsModal: goBack<SettingsPath::KeyboardShortcuts>(state, std::nullopt); break;
        case Kind::showWhatIsNewModal: openSettings(state, SettingsPath::WhatIsNew{}); break;
        case Kind::dismissWhatIsNewModal: goBack<SettingsPath::WhatIsNew>(state, std::nullopt); break;
        case Kind::didDismissWhatIsNewModal: closeSettingsOn<SettingsPath::WhatIsNew>(state); break;
        case Kind::showIntegrationsModal: openSettings(state, integrationsRoot); break;
        case Kind::dismissIntegrationsModal: goBack<SettingsPath::Integrations>(state, std::nullopt); break;
        case Kind::didDismissIntegrationsModal:
        case Kind::didDismissIntegrationModal: closeSettingsOn<SettingsPath::Integrations>(state); break;
        case Kind::showIntegrationModal:
            openSettings(state, SettingsPath::Integrations{action.get<A::ShowIntegrationModal>().integration});
            break;
        case Kind::dismissIntegrationModal: {
            const auto& integration = action.get<A::DismissIntegrationModal>().integration;
            goBack<SettingsPath::Integrations>(state, integrationsRoot, [&](const SettingsPath::Integrations& page) {
                return page.integration && *page.integration == integration;
            });
            break;
        }
        case Kind::showAppIconModal: openSettings(state, SettingsPath::Icon{}, false); break;
        case Kind::dismissAppIconModal: goBack<SettingsPath::Icon>(state, std::nullopt); break;
        case Kind::didDismissAppIconModal: closeSettingsOn<SettingsPath::Icon>(state); break;
        case Kind::showRoutinesModal: moveInSettings(state, SettingsPath::Routines{}); break;
        case Kind::dismissRoutinesModal: goBack<SettingsPath::Routines>(state, integrationsRoot); break;
        case Kind::showRoutineDetailModal:
            moveInSettings(state, SettingsPath::RoutineDetail{action.get<A::ShowRoutineDetailModal>().routineID});
            break;
        case Kind::dismissRoutineDetailModal: {
            const auto& routineID = action.get<A::DismissRoutineDetailModal>().routineID;
            goBack<SettingsPath::RoutineDetail>(state, SettingsPath::Routines{},
                                                [&](const SettingsPath::RoutineDetail& page) {
                                                    return page.routineID == routineID;
                                                });
            break;
        }
        case Kind::showCustomSystemPromptView: moveInSettings(state, SettingsPath::CustomSystemPrompt{}); break;
        case Kind::dismissCustomSystemPrompt: goBack<SettingsPath::CustomSystemPrompt>(state, integrationsRoot); break;
        case Kind::showDefaultModelSelectionView: moveInSettings(state, SettingsPath::DefaultModelSelection{}); break;
        case Kind::dismissDefaultModelSelection:
            goBack<SettingsPath::DefaultModelSelection>(state, integrationsRoot);
            break;
        case Kind::showAISharingSelectionView: moveInSettings(state, SettingsPath::AISharingSelection{}); break;
        case Kind::dismissAISharingSelection: goBack<SettingsPath::AISharingSelection>(state, integrationsRoot); break;
        case Kind::showCalendarAccessModal: moveInSettings(state, SettingsPath::CalendarAccess{}); break;
        case Kind::dismissCalendarAccessModal:
        case Kind::didDismissCalendarAccessModal: goBack<SettingsPath::CalendarAccess>(state, integrationsRoot); break;
        case Kind::showFileAccessModal: moveInSettings(state, SettingsPath::FileAccess{}); break;
        case Kind::dismissFileAccessModal:
        case Kind::didDismissFileAccessModal: goBack<SettingsPath::FileAccess>(state, integrationsRoot); break;
        case Kind::showSpaceMacAccessModal: moveInSettings(state, SettingsPath::SpaceMacAccess{}); break;
        case Kind::dismissSpaceMacAccessModal: goBack<SettingsPath::SpaceMacAccess>(state, integrationsRoot); break;
        case Kind::showSpaceMacAccessDetail:
            moveInSettings(state, SettingsPath::SpaceMacAccessDetail{action.get<A::ShowSpaceMacAccessDetail>().spaceID});
            break;
        case Kind::dismissSpaceMacAccessDetail: {
            const auto& spaceID = action.get<A::DismissSpaceMacAccessDetail>().spaceID;
            goBack<SettingsPath::SpaceMacAccessDetail>(state, SettingsPath::SpaceMacAccess{},
                                                       [&](const SettingsPath::SpaceMacAccessDetail& page) {
                                                           return page.spaceID == spaceID;
                                                       });
            break;
        }

        // Alerts, toasts and messages.
        case Kind::showAlert: state.alert = Shared<AlertState>(action.get<A::ShowAlert>().alert); break;
        case Kind::dismissAlert: state.alert.reset(); break;
        case Kind::showError: state.present(Toast(action.get<A::ShowError>().error)); break;
        case Kind::errorBeforeSavingFilesToSandbox:
            state.present(Toast(action.get<A::ErrorBeforeSavingFilesToSandbox>().error));
            break;
        case Kind::showConfirmationMessage: state.present(Toast(action.get<A::ShowConfirmationMessage>().message)); break;
        case Kind::didHaveAIError: state.presentAIError(action.get<A::DidHaveAIError>().message); break;
        case Kind::dismissToast:
            if (state.toast && state.toast->id == action.get<A::DismissToast>().toast.id)
                ToastSlots{state.toast, state.queuedToast}.advance();
            break;
        case Kind::didStartInteractingWithToast: state.isUserInteractingWithToast = true; break;
        case Kind::didFinishInteractingWithToast: state.isUserInteractingWithToast = false; break;
        case Kind::reachabilityChanged: {
            const bool isConnected = action.get<A::ReachabilityChanged>().isConnected;
            state.isConnected = isConnected;
            state.present(Toast::reachability(isConnected));
            break;
        }

        // Account and sign-in.
        case Kind::didCreateNewAccount: {
            const auto& created = action.get<A::DidCreateNewAccount>();
            setModal(state, Modal::SaveAccountKey{created.account, created.key});
            break;
        }
        case Kind::didSendCodeToEmail: {
            const auto& sent = action.get<A::DidSendCodeToEmail>();
            setModal(state, Modal::AuthenticateWithEmail{{Modal::EmailAuthState::Code{sent.email, sent.device}}});
            break;
        }
        case Kind::promptUserToEnterFullName: {
            const auto& prompt = action.get<A::PromptUserToEnterFullName>();
            setModal(state, Modal::AuthenticateWithEmail{
                                {Modal::EmailAuthState::Name{prompt.email, prompt.device, prompt.code}}});
            break;
        }
        case Kind::promptUserToEnterAccountKey: {
            const auto& prompt = action.get<A::PromptUserToEnterAccountKey>();
            setModal(state, Modal::EnterAccountKey{prompt.account, prompt.device});
            break;
        }
        case Kind::didFinishAccountSetup: {
            const auto& setup = action.get<A::DidFinishAccountSetup>();
            state.authentication =
                iOSAppState::Authentication::Authenticated{Models::CurrentUser::account(setup.account, setup.device)};
            break;
        }
        case Kind::didLoadUser:
            state.authentication = iOSAppState::Authentication::Authenticated{action.get<A::DidLoadUser>().user};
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
            state.modal.reset();
            state.authentication = iOSAppState::Authentication::Unauthenticated{};
            break;

        // Spaces, imports, uploads and downloads.
        case Kind::leaveSpace: closePathOfSpace(state, action.get<A::LeaveSpace>().spaceID); break;
        case Kind::didRemoveSpace: closePathOfSpace(state, action.get<A::DidRemoveSpace>().spaceID); break;
        case Kind::didStartImportingLocalAssets:
            removeAssets(state, action.get<A::DidStartImportingLocalAssets>().assets);
            break;
        case Kind::didCancelImportingLocalAssets:
            removeAssets(state, action.get<A::DidCancelImportingLocalAssets>().assets);
            break;

        // Smart documents, on-device models and voice recording.
        case Kind::didStartProcessingSmartDocument:
            state.processingSmartDocumentIDs.insert(action.get<A::DidStartProcessingSmartDocument>().attachmentID);
            break;
        case Kind::didFinishProcessingSmartDocument:
            state.processingSmartDocumentIDs.erase(action.get<A::DidFinishProcessingSmartDocument>().attachmentID);
            break;
        case Kind::didStartDownloadingLocalModel:
            state.downloadingLocalModelsProgress[action.get<A::DidStartDownloadingLocalModel>().model] = 0;
            break;
        case Kind::updateDownloadLocalModelProgress: {
            const auto& update = action.get<A::UpdateDownloadLocalModelProgress>();
            if (auto found = state.downloadingLocalModelsProgress.find(update.model);
                found != state.downloadingLocalModelsProgress.end())
                found->second = update.progress;
            break;
        }
        case Kind::didFinishDownloadingLocalModel:
            state.downloadingLocalModelsProgress.erase(action.get<A::DidFinishDownloadingLocalModel>().model);
            break;
        case Kind::didFailToDownloadLocalModel: {
            const auto& failed = action.get<A::DidFailToDownloadLocalModel>();
            state.downloadingLocalModelsProgress.erase(failed.model);
            state.present(Toast(failed.error));
            break;
        }
        case Kind::didStartVoiceRecording:
            didStartVoiceRecording(state, action.get<A::DidStartVoiceRecording>().target);
            break;
        case Kind::didStopVoiceRecording:
            if (!state.toast || !state.toast->kind.isRecording()) return false;
            ToastSlots{state.toast, state.queuedToast}.advance();
            break;

        // For the side effects only: no field changes.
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
        case Kind::didReceiveSmartDocumentStreamChunk: break;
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
