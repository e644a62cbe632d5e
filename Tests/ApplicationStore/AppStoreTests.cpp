#include "ApplicationStore/AppStore.hpp"

#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Reducers/Reducers.hpp"
#include "ApplicationStore/State/StateTestSupport.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace quoril::ApplicationStore {
namespace {

using A = iOSAppAction;
using SQLite::testing::Inbox;

AppStore::Providers providers(UIState initial, AppStore::Reducer reducer) {
    return AppStore::Providers{
        .initialState = [initial] { return initial; },
        .reducer = [reducer] { return reducer; },
    };
}

AppStore mainApplication() {
    return AppStore(providers(iOSAppState(Testing::day("2026-12-17")), reduceAppState));
}

BrevantState shareState() {
    return BrevantState{0, Testing::device(), BrevantState::Progress::Loading{}};
}

AppStore shareExtension() {
    return AppStore(providers(shareState(), reduceBrevantState));
}

TEST(AppStoreTests, EqualExactlyWhenCopiedFromOneValue) {
    const auto first = mainApplication();
    const auto second = mainApplication();
    const auto copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copy.store(), first.store());
    EXPECT_NE(first, second);
    EXPECT_NE(first.id(), std::numeric_limits<std::uint64_t>::max());
}

TEST(AppStoreTests, EveryReadCallsItsProviderAnew) {
    int environments = 0;
    auto values = providers(shareState(), reduceNothing);
    values.environment = [&environments] {
        ++environments;
        LocalEnvironment::LocalEnvironment environment;
        environment.bundleVersion = [] { return std::string("1.2"); };
        return environment;
    };
    const AppStore app(std::move(values));
    EXPECT_EQ(app.bundleVersion(), "1.2");
    EXPECT_EQ(app.bundleVersion(), "1.2");
    EXPECT_EQ(environments, 2);
}

TEST(AppStoreTests, ScopedSubscribersWakeOnlyWhenTheirSliceChanges) {
    const auto app = mainApplication();
    std::vector<bool> searches;
    auto subscription = scoped<bool>(app.store()->publisher(),
                                     [](const UIState& state) { return state.iOSApp()->isShowingSearchAtRoot; }) |
                        sink([&](bool showing) { searches.push_back(showing); });
    app.perform(A(A::DismissAddModal{}));
    app.perform(A(A::ShowSearchScreen{}));
    app.perform(A(A::ShowSearchScreen{}));
    EXPECT_EQ(searches, (std::vector<bool>{false, true}));
}

TEST(AppStoreTests, NarrowingByKindOfProcess) {
    const auto share = shareExtension();
    int appStates = 0;
    int shareStates = 0;
    auto apps = scopedToiOSAppState(share.store()->publisher()) | sink([&](const auto&) { ++appStates; });
    auto shares = scopedToBrevantState(share.store()->publisher()) | sink([&](const auto& state) {
                      ++shareStates;
                      // The narrowed state is the store's own, not a copy.
                      EXPECT_EQ(state.get(), std::get_if<BrevantState>(&share.state()->value()));
                  });
    share.perform(BrevantAction(BrevantAction::CancelImport{}));
    EXPECT_EQ(appStates, 0);
    EXPECT_EQ(shareStates, 2);

    const auto mac = AppStore(providers(MacAppState{}, reduceNothing));
    int macStates = 0;
    auto macs = scopedToMacAppState(mac.store()->publisher()) | sink([&](const auto&) { ++macStates; });
    EXPECT_EQ(macStates, 1);
}

TEST(AppStoreTests, AppSideEffectsGetTheirOwnKindOnTheirQueueAndPerformIntoTheStore) {
    auto app = std::make_unique<AppStore>(mainApplication());
    Inbox<std::pair<A::Kind, std::thread::id>> received;
    std::function<void(iOSAppAction)> perform;
    auto subscription =
        iOSAppSideEffect(app->store()->sideEffectPublisher()) | sink([&](const iOSAppSideEffectPair& effect) {
            if (!perform) perform = effect.perform;
            received.put({effect.snapshot.action.kind(), std::this_thread::get_id()});
        });
    // A share action on the main application's state is not the main application's side effect.
    app->perform(BrevantAction(BrevantAction::CancelImport{}));
    app->perform(A(A::ShowSearchScreen{}));
    ASSERT_TRUE(received.waitForCount(1));
    EXPECT_EQ(received.values()[0].first, A::Kind::showSearchScreen);
    EXPECT_NE(received.values()[0].second, std::this_thread::get_id());

    perform(A(A::ShowAddModal{true}));
    ASSERT_TRUE(received.waitForCount(2));
    EXPECT_EQ(received.values()[1].first, A::Kind::showAddModal);
    EXPECT_TRUE(app->state()->iOSApp()->modal);

    // Once the store is gone, the pair's perform does nothing.
    std::weak_ptr<UIStore> store = app->store();
    app.reset();
    EXPECT_TRUE(store.expired());
    perform(A(A::DismissAddModal{}));
}

TEST(AppStoreTests, ShareSideEffectsStayOnTheDrainingThread) {
    const auto share = shareExtension();
    std::vector<std::thread::id> threads;
    auto subscription = brevantSideEffect(share.store()->sideEffectPublisher()) |
                        sink([&](const BrevantSideEffectPair&) { threads.push_back(std::this_thread::get_id()); });
    share.perform(A(A::ShowSearchScreen{}));
    share.perform(BrevantAction(BrevantAction::CancelImport{}));
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(AppStoreTests, ActionsOfASideEffectBecomeStoreActions) {
    auto subject = PassthroughSubject<iOSAppAction, Never>::make();
    std::vector<UIAction> actions;
    auto subscription =
        ui(eraseToAnyPublisher(subject)) | sink([&](const UIAction& action) { actions.push_back(action); });
    subject->send(A(A::ShowSearchScreen{}));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(std::get<iOSAppAction>(actions[0]).kind(), A::Kind::showSearchScreen);
}

TEST(AppStoreTests, StatesReachSubscribersOnTheMainThread) {
    const auto app = mainApplication();
    std::vector<std::uint64_t> counts;
    auto subscription =
        app.publisher() | sink([&](const UIStatePtr& state) { counts.push_back(state->iOSApp()->changeCount); });
    MainLoop::drain();
    ASSERT_EQ(counts, std::vector<std::uint64_t>{0});

    // Published on another thread: delivered later, by the main loop.
    std::thread([&app] { app.perform(A(A::ShowSearchScreen{})); }).join();
    EXPECT_EQ(counts.size(), 1u);
    MainLoop::drain();
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 1}));

    // Published on the main thread: delivered before perform returns.
    bool deliveredAtOnce = false;
    mainExecutor()->post([&] {
        app.perform(A(A::DismissSearchScreen{}));
        deliveredAtOnce = counts.size() == 3;
    });
    MainLoop::drain();
    EXPECT_TRUE(deliveredAtOnce);
}

}  // namespace
}  // namespace quoril::ApplicationStore
