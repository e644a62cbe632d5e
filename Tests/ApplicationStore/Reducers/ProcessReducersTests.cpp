#include "ApplicationStore/Reducers/Reducers.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Errors/AppError.hpp"
#include "ApplicationStore/Errors/ErrorTestSupport.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Store/Store.hpp"

#include <limits>

namespace quoril::ApplicationStore {
namespace {

using A = iOSAppAction;
using B = BrevantAction;
using Progress = BrevantState::Progress;
using Testing::id;

class ProcessReducersTest : public Testing::KnownTexts {};

LocalAsset textAsset(const char* assetID) {
    return LocalAsset::ExtractedText{id(assetID), "text", "source", id("aXRlbQ"), id("cGFyZW50")};
}

BrevantState shareState(Progress progress) {
    return BrevantState{0, Testing::device(), std::move(progress)};
}

TEST_F(ProcessReducersTest, ShareProgressByAction) {
    const Error failure("Import", 3, "failed", {{"reason", "disk"}});
    struct Case {
        Progress before;
        B action;
        Progress after;
    };
    const Case cases[] = {
        {Progress::Loading{}, B::CouldNotImportExtensionItems{failure}, Progress::Failed{failure}},
        {Progress::Failed{failure}, B::CancelImport{}, Progress::Cancelled{}},
        {Progress::Loading{}, B::DidFinishImportingLocalAssets{3}, Progress::FinishedImportLocalAssets{3}},
        {Progress::Loading{}, B::DidSaveExtensionItems{{textAsset("YQ")}},
         Progress::PickingSpaceForAssets{{textAsset("YQ")}}},
        {Progress::Loading{}, B::DidSaveExtensionItemsIntoSpace{{textAsset("YQ")}, id("c3BhY2U")},
         Progress::ImportingAssets{}},
        {Progress::Loading{}, B::SaveExtensionItems{}, Progress::ImportingExtensionItems{}},
        {Progress::ImportingAssets{}, B::ShutDown{}, Progress::ImportingAssets{}},
    };
    for (const auto& [before, action, after] : cases) {
        SCOPED_TRACE(action.description());
        UIState state = shareState(before);
        reduceBrevantState(state, action);
        const auto& share = std::get<BrevantState>(state.value());
        EXPECT_EQ(share.progress, after);
        EXPECT_EQ(share.changeCount, 1u);
    }
    // An app action keeps the progress and is counted.
    UIState state = shareState(Progress::ImportingAssets{});
    reduceBrevantState(state, A::ShowSearchScreen{});
    EXPECT_EQ(std::get<BrevantState>(state.value()), (BrevantState{1, Testing::device(), Progress::ImportingAssets{}}));
}

TEST_F(ProcessReducersTest, ReducersLeaveOtherProcessesAlone) {
    const UIState share = shareState(Progress::Loading{});
    const UIState app = iOSAppState(Testing::day("2026-12-17"));
    struct Case {
        void (*reducer)(UIState&, const UIAction&) noexcept;
        UIState state;
        UIAction action;
    };
    const Case cases[] = {
        {reduceAppState, share, UIAction(A::ShowSearchScreen{})},
        {reduceBrevantState, app, B::CancelImport{}},
        {reduceNothing, PellinorState{}, A::ShowSearchScreen{}},
        {reduceNothing, DovelineState{}, B::CancelImport{}},
    };
    for (const auto& [reducer, state, action] : cases) {
        auto reduced = state;
        reducer(reduced, action);
        EXPECT_EQ(reduced, state);
    }
    // A share action in the main store changes nothing but the counter.
    UIState counted = app;
    reduceAppState(counted, B::CancelImport{});
    auto expected = std::get<iOSAppState>(app.value());
    expected.changeCount = 1;
    EXPECT_EQ(*counted.iOSApp(), expected);
    EXPECT_EQ(share.iOSApp(), nullptr);
}

TEST_F(ProcessReducersTest, Descriptions) {
    EXPECT_EQ(B(B::ImportAssets{{textAsset("YQ")}, id("c3BhY2U"), std::nullopt}).description(), "importAssets");
    EXPECT_EQ(B(B::CancelImport{}).description(), "BrevantAction");
    EXPECT_EQ(description(UIAction(B::ShutDown{})), "BrevantAction");
    EXPECT_EQ(description(UIAction(A::SelectSpace{id("c3BhY2U")})), "selectSpace(c3BhY2U)");
    EXPECT_EQ(PellinorState{}.description(), "{change count: 0}");
    EXPECT_EQ(DovelineState{7}.description(), "{change count: 7}");
    EXPECT_EQ(shareState(Progress::Loading{}).description(),
              "{change count: 0, current device: ZGV2, progress: Progress}");
    EXPECT_EQ(Progress(Progress::Failed{Error("D", 1, "d")}).description(), "failed");

    // Errors compare by domain, code and user info; devices by every field.
    EXPECT_EQ(Progress(Progress::Failed{Error("D", 1, "a", {{"k", "v"}})}),
              Progress(Progress::Failed{Error("D", 1, "b", {{"k", "v"}})}));
    EXPECT_NE(Progress(Progress::Failed{Error("D", 1, "a", {{"k", "v"}})}),
              Progress(Progress::Failed{Error("D", 1, "a", {{"k", "w"}})}));
    auto renamed = shareState(Progress::Loading{});
    renamed.currentDevice.name = "Tablet";
    EXPECT_NE(renamed, shareState(Progress::Loading{}));
}

TEST_F(ProcessReducersTest, TheMainStoreReducesAndPublishesSharedStates) {
    auto store = Store::Store<UIState, UIAction>::make(iOSAppState(Testing::day("2026-12-17")), reduceAppState);
    std::vector<std::uint64_t> seen;
    auto subscription = store->publisher() | sink([&](std::shared_ptr<const UIState> state) {
                            seen.push_back(state->iOSApp()->changeCount);
                            // An action from a subscriber is queued, not nested.
                            if (state->iOSApp()->changeCount == 1) store->perform(A::ShowConfirmationMessage{"queued"});
                        });
    store->perform(A::ShowError{std::make_exception_ptr(AppError::syncError())});
    const auto state = store->state()->iOSApp();
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(state->changeCount, 2u);
    ASSERT_TRUE(state->queuedToast);
    EXPECT_EQ(state->queuedToast->title, "queued");
}

}  // namespace
}  // namespace quoril::ApplicationStore
