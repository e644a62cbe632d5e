#include "ApplicationStore/Reducers/AppReducer.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/ErrorTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "Platform/Log/Logger.hpp"

#include <limits>

namespace quoril::ApplicationStore {
namespace {

using A = iOSAppAction;
using SpacePath = iOSAppState::SpacePath;
using SettingsPath = SettingsState::SettingsPath;
using Testing::day;
using Testing::id;

using OptionalModal = std::optional<Modal>;
using OptionalSettings = std::optional<SettingsState>;

class AppReducerTest : public Testing::KnownTexts {
protected:
    static iOSAppState first() { return iOSAppState(day("2026-12-17")); }
    static OptionalModal modal(const iOSAppState& state) {
        return state.modal ? OptionalModal(**state.modal) : std::nullopt;
    }
    static void setModal(iOSAppState& state, const OptionalModal& modal) {
        state.modal.reset();
        if (modal) state.modal = Shared<Modal>(*modal);
    }
};

const auto voiceNote = VoiceRecording::Target(VoiceRecording::Target::VoiceNote{});
const auto content = SmartDocumentModalContent(
    SmartDocumentModalContent::createDocument(std::nullopt, {}, id("YXR0"), id("aXRlbQ"), {}));
const SpacePath spacePath(SpacePath::SpaceCase{id("c3BhY2U"), std::nullopt});
const SpacePath dayPath(SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-01"), id("c3BhY2U"), false),
                                                std::nullopt});

TEST_F(AppReducerTest, ModalRows) {
    const Modal document = Modal::SmartDocument{content};
    const Modal alerts = Modal::PermissionsAlertsBeforeVoiceRecording{voiceNote};
    const Modal details = Modal::ItemDetails{id("aXRlbQ")};
    const Modal theme = Modal::ThemePicker{id("c3BhY2U")};
    struct Case {
        const char* name;
        OptionalModal modal;
        OptionalModal saved;
        iOSAppAction action;
        OptionalModal expectedModal;
        OptionalModal expectedSaved;
    };
    const Case cases[] = {
        {"add sheet without a modal", {}, {}, A::ShowAddModal{false}, Modal(Modal::AddModal{}), {}},
        {"add sheet does not replace", details, {}, A::ShowAddModal{false}, details, {}},
        {"add sheet replaces when asked", details, {}, A::ShowAddModal{true}, Modal(Modal::AddModal{}), {}},
        {"conversation opens the smart document", {}, {}, A::ShowConversationModal{content}, document, {}},
        {"conversation dismissal spares the smart document", document, {}, A::DismissConversationModal{}, document, {}},
        {"smart document dismissal", document, {}, A::DismissSmartDocumentModal{}, {}, {}},
        {"theme picker of another space stays", theme, {}, A::DidDismissThemePickerModal{id("b3RoZXI")}, theme, {}},
        {"theme picker of its space closes", theme, {}, A::DismissThemePickerModal{id("c3BhY2U")}, {}, {}},
        {"late dismissal of another sheet", details, {}, A::DismissEditNoteModal{}, details, {}},
        {"update only over nothing", details, {}, A::ShowAppUpdatesModal{AppUpdate{}}, details, {}},
        {"permissions over a document save it",
         document,
         {},
         A::ShowPermissionsAlertsBeforeVoiceRecording{voiceNote},
         alerts,
         document},
        {"permissions again keep the saved one", alerts, document,
         A::ShowPermissionsAlertsBeforeVoiceRecording{voiceNote}, alerts, document},
        {"permissions over another modal forget the saved one",
         details,
         document,
         A::ShowPermissionsAlertsBeforeVoiceRecording{voiceNote},
         alerts,
         {}},
        {"recording restores the document", alerts, document, A::DidStartVoiceRecording{voiceNote}, document, {}},
        {"recording closes the add sheet", Modal(Modal::AddModal{}), {}, A::DidStartVoiceRecording{voiceNote}, {}, {}},
        {"recording keeps another modal", details, document, A::DidStartVoiceRecording{voiceNote}, details, {}},
        {"dismissal restores the document", alerts, document, A::DismissModal{}, document, {}},
        {"dismissal closes the restored document", document, {}, A::DismissModal{}, {}, {}},
        {"one-time code step",
         {},
         {},
         A::PromptUserToEnterFullName{Testing::email(), "918273", Testing::device()},
         Modal(Modal::AuthenticateWithEmail{
             {Modal::EmailAuthState::Name{Testing::email(), Testing::device(), "918273"}}}),
         {}},
        {"loading the user closes the sign-in",
         Modal(Modal::AuthenticateWithEmail{{Modal::EmailAuthState::Email{}}}),
         {},
         A::DidLoadUser{Models::CurrentUser::device(Testing::device())},
         {},
         {}},
    };
    for (const auto& [name, initialModal, saved, action, expectedModal, expectedSaved] : cases) {
        SCOPED_TRACE(name);
        auto state = first();
        setModal(state, initialModal);
        if (saved) state.modalToRestoreAfterVoiceRecordingPermissions = Shared<Modal>(*saved);
        EXPECT_TRUE(reduce(state, action));
        EXPECT_EQ(modal(state), expectedModal);
        EXPECT_EQ(state.modalToRestoreAfterVoiceRecordingPermissions
                      ? OptionalModal(**state.modalToRestoreAfterVoiceRecordingPermissions)
                      : std::nullopt,
                  expectedSaved);
        EXPECT_EQ(state.changeCount, 1u);
    }
}

TEST_F(AppReducerTest, SettingsRows) {
    const Toast settingsToast("Saved");
    const auto open = [&](std::optional<SettingsPath> page) { return SettingsState{std::move(page), settingsToast}; };
    const SettingsPath routines = SettingsPath::Routines{};
    const SettingsPath integrations = SettingsPath::Integrations{};
    const SettingsPath openAI = SettingsPath::Integrations{Models::IntegrationType::openAI};
    struct Case {
        const char* name;
        OptionalSettings settings;
        iOSAppAction action;
        OptionalSettings expected;
    };
    const Case cases[] = {
        {"open at the root", {}, A::ShowSettingsSheet{}, SettingsState{}},
        {"opening twice keeps the page", open(routines), A::ShowSettingsSheet{}, open(routines)},
        {"a page replaces the whole state", open(routines), A::ShowIntegrationModal{Models::IntegrationType::openAI},
         SettingsState{openAI, std::nullopt}},
        {"moving needs open settings", {}, A::ShowRoutinesModal{}, {}},
        {"moving keeps the toast", open(integrations), A::ShowRoutinesModal{}, open(routines)},
        {"going back from another integration", open(integrations),
         A::DismissIntegrationModal{Models::IntegrationType::openAI}, open(integrations)},
        {"going back from the integration", open(openAI), A::DismissIntegrationModal{Models::IntegrationType::openAI},
         open(integrations)},
        {"no routine to no routine", open(SettingsPath(SettingsPath::RoutineDetail{})), A::DismissRoutineDetailModal{},
         open(routines)},
        {"calendar closed returns to integrations", open(SettingsPath(SettingsPath::CalendarAccess{})),
         A::DidDismissCalendarAccessModal{}, open(integrations)},
        {"closing on the account key page",
         open(SettingsPath(
             SettingsPath::AccountOptions{SettingsPath::AccountKeyState{Testing::accountKey(), Testing::account()}})),
         A::DidDismissShowAccountKeyModal{},
         {}},
        {"closing on another page", open(routines), A::DidDismissShowAccountKeyModal{}, open(routines)},
        {"storage back to account options",
         open(SettingsPath(SettingsPath::AccountOptions{SettingsPath::StorageManagement{}})),
         A::DismissManageStorageModal{}, open(SettingsPath(SettingsPath::AccountOptions{}))},
        {"reset", open(routines), A::ResetSettingsState{}, {}},
    };
    for (const auto& [name, settings, action, expected] : cases) {
        SCOPED_TRACE(name);
        auto state = first();
        state.settingsState = settings;
        reduce(state, action);
        EXPECT_EQ(state.settingsState, expected);
    }

    // The icon page keeps the presented modal; other pages close it and the space path.
    auto state = first();
    state.modal = Modal(Modal::ItemDetails{id("aXRlbQ")});
    state.spacePath = spacePath;
    reduce(state, A::ShowAppIconModal{});
    EXPECT_TRUE(state.modal);
    EXPECT_FALSE(state.spacePath);
    reduce(state, A::ShowAccountOptionsModal{});
    EXPECT_FALSE(state.modal);
}

TEST_F(AppReducerTest, NavigationRows) {
    const SpacePath itemShown(SpacePath::SpaceCase{id("c3BhY2U"), SpacePath::Item{id("aXRlbQ")}});
    using Path = std::optional<SpacePath>;
    struct Case {
        const char* name;
        Path path;
        iOSAppAction action;
        Path expected;
        bool searchAtRoot = false;
    };
    const Case cases[] = {
        {"deselect closes a day path", dayPath, A::DeselectSpace{id("c3BhY2U")}, {}},
        {"space view dismissal spares a day path", dayPath, A::DidDismissSpaceItemsView{id("c3BhY2U")}, dayPath},
        {"scrolling without a day path", spacePath, A::DidScrollToDay{day("2026-12-05")}, spacePath},
        {"scrolling moves the day", dayPath, A::DidScrollToDay{day("2026-12-05")},
         SpacePath(SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-05"), id("c3BhY2U"), false), std::nullopt})},
        {"search at the root", {}, A::ShowSearchScreen{}, {}, true},
        {"search over a path", dayPath, A::ShowSearchScreen{},
         SpacePath(
             SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-01"), id("c3BhY2U"), false), SpacePath::Search{}})},
        {"deselecting the shown item", itemShown, A::DeselectItem{id("aXRlbQ")}, spacePath},
        {"selecting a space", dayPath, A::SelectSpace{id("c3BhY2U")}, spacePath},
    };
    for (const auto& [name, path, action, expected, searchAtRoot] : cases) {
        SCOPED_TRACE(name);
        auto state = first();
        state.spacePath = path;
        reduce(state, action);
        EXPECT_EQ(state.spacePath, expected);
        EXPECT_EQ(state.isShowingSearchAtRoot, searchAtRoot);
    }

    // The item whose document is presented is not opened again over it.
    auto state = first();
    state.modal = Modal(Modal::SmartDocument{content});
    reduce(state, A::ShowItemFullScreen{id("aXRlbQ"), itemShown});
    EXPECT_FALSE(state.spacePath);
    EXPECT_TRUE(state.modal);

    // A size-class change keeps the full-screen item until it is over.
    state = first();
    state.spacePath = itemShown;
    reduce(state, A::WillChangeSizeClass{});
    reduce(state, A::DidDismissItemsFullScreenView{itemShown});
    EXPECT_EQ(state.spacePath, itemShown);
    reduce(state, A::DidChangeSizeClass{});
    reduce(state, A::DidDismissItemsFullScreenView{itemShown});
    EXPECT_EQ(state.spacePath, spacePath);
}

TEST_F(AppReducerTest, ToastsThroughTheReducer) {
    auto state = first();
    // Recording ends only while its toast is shown; otherwise nothing at all changes.
    const auto before = state;
    EXPECT_FALSE(reduce(state, A::DidStopVoiceRecording{}));
    EXPECT_EQ(state, before);

    reduce(state, A::ShowError{std::make_exception_ptr(AppError::syncError())});
    reduce(state, A::ReachabilityChanged{false});
    ASSERT_TRUE(state.queuedToast);
    EXPECT_EQ(state.isConnected, false);
    reduce(state, A::ReachabilityChanged{true});
    EXPECT_FALSE(state.queuedToast);
    EXPECT_EQ(state.isConnected, true);

    const auto shown = *state.toast;
    reduce(state, A::DismissToast{Toast("other")});
    EXPECT_EQ(state.toast, shown);
    reduce(state, A::DismissToast{shown});
    EXPECT_FALSE(state.toast);

    reduce(state, A::ShowConfirmationMessage{"Saved"});
    reduce(state, A::DidStartInteractingWithToast{});
    reduce(state, A::DidStartVoiceRecording{voiceNote});
    ASSERT_TRUE(state.queuedToast);
    EXPECT_TRUE(state.queuedToast->kind.isRecording());
    reduce(state, A::DidFinishInteractingWithToast{});
    EXPECT_TRUE(state.queuedToast);
    const auto count = state.changeCount;
    EXPECT_FALSE(reduce(state, A::DidStopVoiceRecording{}));
    EXPECT_EQ(state.changeCount, count);
    reduce(state, A::DismissToast{*state.toast});
    EXPECT_TRUE(reduce(state, A::DidStopVoiceRecording{}));
    EXPECT_FALSE(state.toast);

    reduce(state, A::DidHaveAIError{id("YXR0"), " \n "});
    EXPECT_EQ(state.toast->title, Localization::localized("ai_request_error"));
}

TEST_F(AppReducerTest, ProgressAccountAndCounting) {
    const Models::LocalModel model(Models::LocalFamily::Case::gemma3_4B);
    auto state = first();
    reduce(state, A::UpdateDownloadLocalModelProgress{model, 0.5});
    EXPECT_TRUE(state.downloadingLocalModelsProgress.empty());
    reduce(state, A::DidStartDownloadingLocalModel{model});
    reduce(state, A::UpdateDownloadLocalModelProgress{model, 0.5});
    EXPECT_EQ(state.downloadingLocalModelsProgress.at(model), 0.5);
    reduce(state, A::DidFailToDownloadLocalModel{model, std::make_exception_ptr(AppError::syncError())});
    EXPECT_TRUE(state.downloadingLocalModelsProgress.empty());
    EXPECT_EQ(state.toast->kind, Toast::Kind::Error{});

    // Sign-out keeps the toast and the alert.
    state.alert = Shared<AlertState>(AlertState{"title", std::nullopt, {}});
    state.modal = Modal(Modal::ItemDetails{id("aXRlbQ")});
    reduce(state, A::DidFinishAccountSetup{Testing::device(), Testing::account()});
    EXPECT_TRUE(state.isAuthenticated());
    EXPECT_EQ(state.authentication.currentDevice()->id, id("ZGV2"));
    reduce(state, A::StartSigningOut{});
    EXPECT_TRUE(state.isSigningOut);
    reduce(state, A::SignOut{});
    EXPECT_FALSE(state.isSigningOut);
    EXPECT_FALSE(state.modal);
    EXPECT_TRUE(state.alert);
    EXPECT_TRUE(state.toast);
    EXPECT_EQ(state.authentication, iOSAppState::Authentication(iOSAppState::Authentication::Unauthenticated{}));

    // A side-effect action only counts; the counter wraps.
    auto counted = first();
    counted.changeCount = std::numeric_limits<std::uint64_t>::max();
    auto expected = counted;
    EXPECT_TRUE(reduce(counted, A::ShareSpace{id("c3BhY2U")}));
    expected.changeCount = 0;
    EXPECT_EQ(counted, expected);
}

TEST_F(AppReducerTest, LogLineHasThePublicActionAndThePrivateState) {
    const bool wasDebugLogging = Logger::isDebugLogging();
    LogCapture capture;
    Logger::setDebugLogging(true);
    auto state = first();
    reduce(state, A::SelectSpace{id("c3BhY2U")});
    Logger::setDebugLogging(wasDebugLogging);
    EXPECT_TRUE(capture.contains("reducer:"));
    EXPECT_TRUE(capture.contains("action=selectSpace(c3BhY2U)"));
    EXPECT_TRUE(capture.contains("newState=\"{change count: 1, authentication: unknown, selected space: c3BhY2U}\""));
}

}  // namespace
}  // namespace quoril::ApplicationStore
