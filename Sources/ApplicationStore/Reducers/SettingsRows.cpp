#include "ApplicationStore/Reducers/Rows.hpp"

// The settings window's rows.
namespace quoril::ApplicationStore::Rows {

bool settingsRow(iOSAppState& state, const iOSAppAction& action) {
    switch (action.kind()) {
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
            goBack<SettingsPath::RoutineDetail>(
                state, SettingsPath::Routines{},
                [&](const SettingsPath::RoutineDetail& page) { return page.routineID == routineID; });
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
            moveInSettings(state,
                           SettingsPath::SpaceMacAccessDetail{action.get<A::ShowSpaceMacAccessDetail>().spaceID});
            break;
        case Kind::dismissSpaceMacAccessDetail: {
            const auto& spaceID = action.get<A::DismissSpaceMacAccessDetail>().spaceID;
            goBack<SettingsPath::SpaceMacAccessDetail>(
                state, SettingsPath::SpaceMacAccess{},
                [&](const SettingsPath::SpaceMacAccessDetail& page) { return page.spaceID == spaceID; });
            break;
        }

        default: break;
    }
    return true;
}

}  // namespace quoril::ApplicationStore::Rows
