#pragma once

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Reducers/PendingAssets.hpp"
#include "ApplicationStore/Reducers/ToastSlots.hpp"

#include <algorithm>

// The small steps that the rows of the main window's transition table share.
namespace quoril::ApplicationStore::Rows {

using A = iOSAppAction;
using Kind = A::Kind;
using SpacePath = iOSAppState::SpacePath;
using SettingsPath = SettingsState::SettingsPath;

// Each applies the row of its action's case; the dispatch in the reducer sends every case to one of them.
// False only when nothing at all may change.
bool navigationRow(iOSAppState& state, const iOSAppAction& action);
bool modalRow(iOSAppState& state, const iOSAppAction& action);
bool settingsRow(iOSAppState& state, const iOSAppAction& action);
bool feedbackRow(iOSAppState& state, const iOSAppAction& action);

// --- modals

// The modal each of these actions opens, built from copies of the action's payload. Out of line (ModalCases.cpp,
// SmartDocumentCases.cpp, SignInCases.cpp), so that the payloads' copies are compiled once instead of being
// expanded inline into the rows' one large switch.
Modal openedModal(const A::ShowEditNoteModal& action);
Modal openedModal(const A::ShowEditLinkedItemsModal& action);
Modal openedModal(const A::ShowConversationModal& action);
Modal openedModal(const A::ShowSmartDocumentModal& action);
Modal openedModal(const A::ShowConversationSpacePicker& action);
Modal openedModal(const A::ShowSmartDocumentSpacePicker& action);
Modal openedModal(const A::ShowSmartIntegrationSetUpModal& action);
Modal openedModal(const A::ShowAddToContactsModal& action);
Modal openedModal(const A::ShowAddDeviceToSpacePicker& action);
Modal openedModal(const A::ShowCopyItemsToSpacePicker& action);
Modal openedModal(const A::ShowMoveItemsToSpacePicker& action);
Modal openedModal(const A::DidCreateItemsToShare& action);
Modal openedModal(const A::ShareFile& action);
Modal openedModal(const A::ShowShareSpaceModal& action);
Modal openedModal(const A::ShowAppUpdatesModal& action);
Modal openedModal(const A::DidCreateNewAccount& action);
Modal openedModal(const A::DidSendCodeToEmail& action);
Modal openedModal(const A::PromptUserToEnterFullName& action);
Modal openedModal(const A::PromptUserToEnterAccountKey& action);
Modal openedModal(const A::ShowPermissionsAlertsBeforeVoiceRecording& action);
// The signed-in state these actions lead to, out of line for the same reason.
iOSAppState::Authentication signedIn(const A::DidFinishAccountSetup& action);
iOSAppState::Authentication signedIn(const A::DidLoadUser& action);

// Out of line (ModalCases.cpp), as is closing: the shared value's allocation and release are not expanded
// into every row.
void setModal(iOSAppState& state, Modal modal);
void closeModal(iOSAppState& state);

template <typename Case>
inline bool modalIs(const iOSAppState& state) {
    return state.modal && (*state.modal)->as<Case>();
}

template <typename Case>
inline void clearModalIf(iOSAppState& state) {
    if (modalIs<Case>(state)) closeModal(state);
}

// The copy and move pickers: closing them also leaves one editing mode.
template <typename Case>
inline void closePickerLeavingEditing(iOSAppState& state) {
    if (!modalIs<Case>(state)) return;
    state.modal.reset();
    if (state.isInItemsEditingModeForSpaces)
        state.isInItemsEditingModeForSpaces = false;
    else if (state.isInItemsEditingModeForDaySpaces)
        state.isInItemsEditingModeForDaySpaces = false;
}

inline void showPermissionsAlerts(iOSAppState& state, const A::ShowPermissionsAlertsBeforeVoiceRecording& action) {
    if (modalIs<Modal::SmartDocument>(state))
        state.modalToRestoreAfterVoiceRecordingPermissions = state.modal;
    else if (!modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state))
        state.modalToRestoreAfterVoiceRecordingPermissions.reset();
    setModal(state, openedModal(action));
}

inline void didStartVoiceRecording(iOSAppState& state, const VoiceRecording::Target& target) {
    if (modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state))
        state.modal = state.modalToRestoreAfterVoiceRecordingPermissions;
    else if (modalIs<Modal::AddModal>(state))
        state.modal.reset();
    state.modalToRestoreAfterVoiceRecordingPermissions.reset();
    state.present(Toast::recording(target));
}

inline void dismissModal(iOSAppState& state) {
    if (modalIs<Modal::PermissionsAlertsBeforeVoiceRecording>(state) &&
        state.modalToRestoreAfterVoiceRecordingPermissions)
        state.modal = state.modalToRestoreAfterVoiceRecordingPermissions;
    else
        state.modal.reset();
    state.modalToRestoreAfterVoiceRecordingPermissions.reset();
}

// --- navigation

inline bool isDayPath(const SpacePath& path) {
    return path.daySpace() != nullptr;
}

inline void openPath(iOSAppState& state, std::optional<SpacePath> path) {
    state.spacePath = std::move(path);
    state.modal.reset();
    state.isShowingSearchAtRoot = false;
}

inline void closePathOfSpace(iOSAppState& state, const Identifier& spaceID) {
    if (state.spacePath && state.spacePath->spaceID() == spaceID) state.spacePath.reset();
}

inline void closePathOfKind(iOSAppState& state, const Identifier& spaceID, bool dayPath) {
    if (state.spacePath && isDayPath(*state.spacePath) == dayPath && state.spacePath->spaceID() == spaceID)
        state.spacePath.reset();
}

inline std::optional<Identifier> shownItem(const std::optional<SpacePath>& path) {
    return path ? path->fullScreenItemID() : std::nullopt;
}

inline void showItemFullScreen(iOSAppState& state, const A::ShowItemFullScreen& action) {
    if (shownItem(state.spacePath) == action.itemID) return;
    if (state.modal) {
        if (const auto* document = (*state.modal)->as<Modal::SmartDocument>();
            document && document->content.itemID() == action.itemID)
            return;
    }
    openPath(state, action.spacePath);
}

inline void didDismissItemsFullScreenView(iOSAppState& state, const SpacePath& path) {
    if (state.isItemsViewChangingHorizontalSizeClass) return;
    const auto current = shownItem(state.spacePath);
    if (current && current == path.fullScreenItemID()) state.spacePath->setFullScreenView(std::nullopt);
}

inline void dismissItemsFullScreenView(iOSAppState& state, const SpacePath& path) {
    if (!state.spacePath || !shownItem(state.spacePath) || !path.fullScreenItemID()) return;
    const auto& current = *state.spacePath;
    const bool samePlace = isDayPath(current) ? isDayPath(path) && *current.daySpace() == *path.daySpace()
                                              : !isDayPath(path) && current.spaceID() == path.spaceID();
    if (samePlace) state.spacePath->setFullScreenView(std::nullopt);
}

inline void didScrollToDay(iOSAppState& state, const Models::DayDate& day) {
    if (!state.spacePath || !isDayPath(*state.spacePath)) return;
    const auto& current = *state.spacePath->daySpace();
    state.spacePath = SpacePath(SpacePath::DaySpaceCase{
        Models::DaySpace(day, current.spaceID(), current.isAccountSpace), state.spacePath->fullScreenView()});
}

inline void setEditing(iOSAppState& state, const SpacePath& path, bool editing) {
    (isDayPath(path) ? state.isInItemsEditingModeForDaySpaces : state.isInItemsEditingModeForSpaces) = editing;
}

// --- settings

inline void openSettings(iOSAppState& state, std::optional<SettingsPath> page, bool closeModal = true) {
    state.spacePath.reset();
    if (closeModal) state.modal.reset();
    state.settingsState = SettingsState{std::move(page), std::nullopt};
}

inline void moveInSettings(iOSAppState& state, SettingsPath page) {
    if (state.settingsState) state.settingsState->selectedPath = std::move(page);
}

inline const SettingsPath* selectedPage(const iOSAppState& state) {
    if (!state.settingsState || !state.settingsState->selectedPath) return nullptr;
    return &*state.settingsState->selectedPath;
}

template <typename Case, typename Matches>
inline void goBack(iOSAppState& state, std::optional<SettingsPath> target, Matches matches) {
    const auto* page = selectedPage(state);
    if (!page) return;
    const auto* selected = page->as<Case>();
    if (selected && matches(*selected)) state.settingsState->selectedPath = std::move(target);
}

template <typename Case>
inline void goBack(iOSAppState& state, std::optional<SettingsPath> target) {
    goBack<Case>(state, std::move(target), [](const Case&) { return true; });
}

template <typename Case, typename Matches>
inline void closeSettingsOn(iOSAppState& state, Matches matches) {
    const auto* page = selectedPage(state);
    if (!page) return;
    const auto* selected = page->as<Case>();
    if (selected && matches(*selected)) state.settingsState.reset();
}

template <typename Case>
inline void closeSettingsOn(iOSAppState& state) {
    closeSettingsOn<Case>(state, [](const Case&) { return true; });
}

inline bool isAccountKeyPage(const SettingsPath::AccountOptions& page) {
    return page.path && std::holds_alternative<SettingsPath::AccountKeyState>(*page.path);
}

inline bool isStoragePage(const SettingsPath::AccountOptions& page) {
    return page.path && std::holds_alternative<SettingsPath::StorageManagement>(*page.path);
}

inline const SettingsPath integrationsRoot = SettingsPath::Integrations{};

// --- account and progress

// The transition of one action; false when nothing at all may change.
}  // namespace quoril::ApplicationStore::Rows
