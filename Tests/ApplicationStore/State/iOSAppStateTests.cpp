#include "ApplicationStore/State/iOSAppState.hpp"

#include "ApplicationStore/Errors/ErrorTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

using Testing::day;
using Testing::id;
using SpacePath = iOSAppState::SpacePath;
using SettingsPath = SettingsState::SettingsPath;

class iOSAppStateTest : public Testing::KnownTexts {
protected:
    static iOSAppState first() { return iOSAppState(day("2026-12-17")); }
};

TEST_F(iOSAppStateTest, TextShowsTheFieldsThatApplyInOrder) {
    struct Case {
        const char* name;
        std::function<void(iOSAppState&)> change;
        std::string text;
    };
    const Case cases[] = {
        {"first state", [](iOSAppState&) {}, "{change count: 0, authentication: unknown}"},
        {"offline with settings at the root",
         [](iOSAppState& state) {
             state.changeCount = 7;
             state.authentication = iOSAppState::Authentication::Unauthenticated{};
             state.isConnected = false;
             state.settingsState = SettingsState{};
         },
         "{change count: 7, authentication: unauthenticated, connectivity: false, isSettingsShown: true}"},
        {"modal, search, item and flags",
         [](iOSAppState& state) {
             state.modal = Modal(Modal::ThemePicker{id("c3BhY2U")});
             state.isShowingSearchAtRoot = true;
             state.spacePath = SpacePath(SpacePath::SpaceCase{id("c3BhY2U"), SpacePath::Item{id("aXRlbQ")}});
             state.isItemsViewChangingHorizontalSizeClass = true;
             state.isInItemsEditingModeForSpaces = true;
             state.isInItemsEditingModeForDaySpaces = true;
             state.isConnected = true;
             state.settingsState = SettingsState{SettingsPath(SettingsPath::RoutineDetail{}), std::nullopt};
         },
         "{change count: 0, authentication: unknown, visible modal view: themePicker(c3BhY2U), full screen search, "
         "selected space: c3BhY2U, full screen item: aXRlbQ, is changing items view horizontal size class, "
         "is in items editing mode (regular space), is in items editing mode (day space), connectivity: true, "
         "isSettingsShown: true, settingsPath: routineDetail(nil)}"},
        {"day space showing search, downloads by name",
         [](iOSAppState& state) {
             state.spacePath = SpacePath(SpacePath::DaySpaceCase{
                 Models::DaySpace(day("2026-12-01"), id("c3BhY2U"), false), SpacePath::Search{}});
             state.downloadingLocalModelsProgress[Models::LocalModel(Models::LocalFamily::Case::gemma3_4B)] = 0.25;
             state.downloadingLocalModelsProgress[Models::LocalModel(Models::LocalFamily::Case::qwen3_4B)] = 1.0;
         },
         "{change count: 0, authentication: unknown, selected space: c3BhY2U, full screen search, "
         "downloading: [Alpha 4B: 1, Zeta 4B: 0.25]}"},
    };
    for (const auto& [name, change, text] : cases) {
        SCOPED_TRACE(name);
        auto state = first();
        change(state);
        EXPECT_EQ(state.description(), text);
    }
}

TEST_F(iOSAppStateTest, TextNeverShowsKeysCodesOrLinks) {
    const auto key = Testing::accountKey();
    const std::string keyText = key.encoded();
    struct Case {
        const char* name;
        std::function<void(iOSAppState&)> change;
        std::vector<std::string> secrets;
        std::string shown;
    };
    const Case cases[] = {
        {"save the account key",
         [&](iOSAppState& state) {
             state.modal = Modal(Modal::SaveAccountKey{Testing::account(), key});
         },
         {keyText},
         "visible modal view: saveAccountKey(YWNj)"},
        {"account key page",
         [&](iOSAppState& state) {
             state.settingsState = SettingsState{
                 SettingsPath(SettingsPath::AccountOptions{SettingsPath::AccountKeyState{key, Testing::account()}}),
                 std::nullopt};
         },
         {keyText},
         "settingsPath: accountOptions(accountKey)"},
        {"one-time code",
         [](iOSAppState& state) {
             state.modal = Modal(Modal::AuthenticateWithEmail{
                 Modal::EmailAuthState{Modal::EmailAuthState::Name{Testing::email(), Testing::device(), "918273"}}});
         },
         {"918273", "ada@example.org"},
         "visible modal view: authenticateWithEmail(name(ZW1haWw))"},
        {"space link",
         [](iOSAppState& state) {
             state.modal = Modal(Modal::ShareSpace{
                 *URL::fromString("https://example.org/t/c3BhY2U?sc=SHARECODE#k=LINKKEY"), id("c3BhY2U")});
         },
         {"SHARECODE", "LINKKEY", "example.org"},
         "visible modal view: shareSpace(c3BhY2U)"},
        {"items share sheet",
         [](iOSAppState& state) {
             state.modal = Modal(Modal::ItemsShareSheet{
                 {ItemToShare(id("aXRlbQ"), id("c3BhY2U"), std::nullopt, std::nullopt,
                              *URL::fromString("https://example.org/t/c3BhY2U?sc=SHARECODE#k=LINKKEY"),
                              *URL::fromString("https://example.org/i/aXRlbQ"))}});
         },
         {"SHARECODE", "LINKKEY", "example.org"},
         "visible modal view: itemsShareSheet([aXRlbQ])"},
        {"a device to add",
         [](iOSAppState& state) {
             state.modal = Modal(Modal::AddDeviceToSpace{id("ZGV2"), Data{0xAB, 0xCD}});
         },
         {"q80", "abcd", "ABCD"},
         "visible modal view: addDeviceToSpace(ZGV2)"},
    };
    for (const auto& [name, change, secrets, shown] : cases) {
        SCOPED_TRACE(name);
        auto state = first();
        change(state);
        const auto text = state.description();
        EXPECT_NE(text.find(shown), std::string::npos) << text;
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST_F(iOSAppStateTest, SpacePathsMatchByPlace) {
    const SpacePath space(SpacePath::SpaceCase{id("c3BhY2U"), std::nullopt});
    const SpacePath spaceWithSearch(SpacePath::SpaceCase{id("c3BhY2U"), SpacePath::Search{}});
    const SpacePath otherSpace(SpacePath::SpaceCase{id("b3RoZXI"), std::nullopt});
    const SpacePath firstDay(SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-01"), id("c3BhY2U"), false), {}});
    const SpacePath firstDayAccount(SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-01"), id("c3BhY2U"), true),
                                                            SpacePath::Item{id("aXRlbQ")}});
    const SpacePath secondDay(SpacePath::DaySpaceCase{Models::DaySpace(day("2026-12-02"), id("c3BhY2U"), false), {}});
    struct Case {
        const SpacePath& path;
        std::optional<SpacePath> other;
        bool matches;
    };
    const Case cases[] = {
        {space, spaceWithSearch, true}, {space, std::nullopt, false},      {space, firstDay, false},
        {space, otherSpace, false},     {firstDay, firstDayAccount, true}, {firstDay, secondDay, false},
        {firstDay, space, false},
    };
    for (const auto& [path, other, matches] : cases) EXPECT_EQ(path.matchesSpace(other), matches) << path.description();

    EXPECT_EQ(space.fullScreenItemID(), std::nullopt);
    EXPECT_EQ(spaceWithSearch.fullScreenItemID(), std::nullopt);
    EXPECT_EQ(firstDayAccount.fullScreenItemID(), id("aXRlbQ"));
    EXPECT_EQ(space.day(), std::nullopt);
    EXPECT_EQ(secondDay.day(), day("2026-12-02"));
    EXPECT_EQ(secondDay.spaceID(), id("c3BhY2U"));
    EXPECT_EQ(spaceWithSearch.description(), "space-c3BhY2U-search");
    EXPECT_EQ(firstDay.description(), "daySpace-day:2026-12-01, space:c3BhY2U");
    EXPECT_EQ(firstDayAccount.description(), "daySpace-day:2026-12-01, space:c3BhY2U-item-aXRlbQ");

    auto changed = firstDayAccount;
    changed.setFullScreenView(SpacePath::Search{});
    EXPECT_EQ(changed.fullScreenView(), SpacePath::FullScreenView(SpacePath::Search{}));
    EXPECT_EQ(*changed.daySpace(), *firstDayAccount.daySpace());
}

TEST_F(iOSAppStateTest, AIRequestStateRawValuesAreExact) {
    using State = iOSAppState::AIRequestState;
    for (auto state : {State::failure, State::processing, State::success})
        EXPECT_EQ(iOSAppState::aiRequestState(iOSAppState::rawValue(state)), state);
    EXPECT_EQ(iOSAppState::rawValue(State::processing), "processing");
    EXPECT_EQ(iOSAppState::aiRequestState("Processing"), std::nullopt);
    EXPECT_EQ(iOSAppState::aiRequestState(""), std::nullopt);
}

TEST_F(iOSAppStateTest, ModalsDescribeThemselvesByCaseName) {
    struct Case {
        Modal modal;
        std::string_view name;
    };
    const Case cases[] = {
        {Modal::AddDeviceToSpace{id("ZGV2"), Data{1}}, "addDeviceToSpace"},
        {Modal::AuthenticateWithEmail{{Modal::EmailAuthState::Email{}}}, "authenticateWithEmail"},
        {Modal::PermissionsAlertsBeforeVoiceRecording{VoiceRecording::Target(VoiceRecording::Target::VoiceNote{})},
         "permissionsAlertsBeforeVoiceRecording"},
        {Modal::RatePromptModal{}, "ratePromptModal"},
        {Modal::SpacePicker{}, "spacePicker"},
        {Modal::AddModal{}, "addModal"},
    };
    for (const auto& [modal, name] : cases) {
        EXPECT_EQ(modal.description(), name);
        EXPECT_EQ(isAddModal(modal), name == "addModal") << name;
    }
    EXPECT_FALSE(isAddModal(std::nullopt));

    EXPECT_NE(Modal(Modal::MoveItemsToSpace{id("c3BhY2U"), std::nullopt, {id("aXRlbQ")}}),
              Modal(Modal::MoveItemsToSpace{id("c3BhY2U"), day("2026-12-01"), {id("aXRlbQ")}}));
    EXPECT_NE(SettingsPath(SettingsPath::AccountOptions{}),
              SettingsPath(SettingsPath::AccountOptions{SettingsPath::StorageManagement{}}));
}

TEST_F(iOSAppStateTest, CopiesShareTheLargeMembersAndCompareByValue) {
    auto state = first();
    state.modal = Modal(Modal::ItemDetails{id("aXRlbQ")});
    auto copy = state;
    EXPECT_EQ(&**copy.modal, &**state.modal);
    EXPECT_EQ(copy, state);
    auto rebuilt = first();
    rebuilt.modal = Modal(Modal::ItemDetails{id("aXRlbQ")});
    EXPECT_EQ(rebuilt, state);
    rebuilt.changeCount = 1;
    EXPECT_NE(rebuilt, state);
}

}  // namespace
}  // namespace quoril::ApplicationStore
