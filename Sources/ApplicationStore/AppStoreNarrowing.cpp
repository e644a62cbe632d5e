#include "ApplicationStore/AppStore.hpp"

#include "Platform/Async/Executor.hpp"
#include "Platform/Reactive/CompactMap.hpp"
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/ReceiveOn.hpp"

// The operators that narrow the store's states and side effects to one kind of process.
namespace quoril::ApplicationStore {

namespace {

template <typename Case>
std::shared_ptr<const Case> stateCase(const UIStatePtr& state) {
    const auto* value = std::get_if<Case>(&state->value());
    // Shares the store's state: no copy is made.
    return value ? std::shared_ptr<const Case>(state, value) : nullptr;
}

template <typename Case>
std::optional<std::shared_ptr<const Case>> presentCase(const UIStatePtr& state) {
    auto value = stateCase<Case>(state);
    return value ? std::optional(std::move(value)) : std::nullopt;
}

// A pair passes when its old state, new state and action are all of the process's case.
template <typename State, typename Action>
std::optional<Store::SideEffect<State, Action>> narrowed(const UISideEffect& effect) {
    auto oldState = stateCase<State>(effect.snapshot.oldState);
    if (!oldState) return std::nullopt;
    auto newState = stateCase<State>(effect.snapshot.newState);
    if (!newState) return std::nullopt;
    const auto* action = std::get_if<Action>(&effect.snapshot.action);
    if (!action) return std::nullopt;
    auto perform = [perform = effect.perform](Action next) { perform(UIAction(std::move(next))); };
    return Store::SideEffect<State, Action>{
        Store::Snapshot<State, Action>{*action, std::move(oldState), std::move(newState)}, std::move(perform)};
}

}  // namespace

AnyPublisher<std::shared_ptr<const iOSAppState>, Never> scopedToiOSAppState(AnyPublisher<UIStatePtr, Never> states) {
    return eraseToAnyPublisher(std::move(states) | compactMap(presentCase<iOSAppState>));
}

AnyPublisher<std::shared_ptr<const MacAppState>, Never> scopedToMacAppState(AnyPublisher<UIStatePtr, Never> states) {
    return eraseToAnyPublisher(std::move(states) | compactMap(presentCase<MacAppState>));
}

AnyPublisher<std::shared_ptr<const BrevantState>, Never> scopedToBrevantState(AnyPublisher<UIStatePtr, Never> states) {
    return eraseToAnyPublisher(std::move(states) | compactMap(presentCase<BrevantState>));
}

AnyPublisher<iOSAppSideEffectPair, Never> iOSAppSideEffect(AnyPublisher<UISideEffect, Never> sideEffects) {
    auto queue = ExecutorScheduler::make(makeSerialQueue("app.velmora.ios.sideeffectqueue"));
    return eraseToAnyPublisher(std::move(sideEffects) | compactMap(narrowed<iOSAppState, iOSAppAction>) |
                               receiveOn(std::move(queue)));
}

AnyPublisher<BrevantSideEffectPair, Never> brevantSideEffect(AnyPublisher<UISideEffect, Never> sideEffects) {
    return eraseToAnyPublisher(std::move(sideEffects) | compactMap(narrowed<BrevantState, BrevantAction>));
}

AnyPublisher<UIAction, Never> ui(AnyPublisher<iOSAppAction, Never> actions) {
    return eraseToAnyPublisher(std::move(actions) | map([](const iOSAppAction& action) { return UIAction(action); }));
}

AnyPublisher<UIAction, Never> ui(AnyPublisher<BrevantAction, Never> actions) {
    return eraseToAnyPublisher(std::move(actions) | map([](const BrevantAction& action) { return UIAction(action); }));
}

}  // namespace quoril::ApplicationStore
