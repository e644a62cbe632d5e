#include "ApplicationClient/IdleTimerManager.hpp"

namespace quoril::ApplicationClient {

IdleTimerManager::IdleTimerManager(std::function<Task<void>(bool)> setActualTimer)
    : setActualTimer_(std::move(setActualTimer)) {}

std::int64_t IdleTimerManager::refCount() const {
    return state_.access([](State& state) { return state.refCount; });
}

Task<void> IdleTimerManager::setIdleTimerDisabled(bool disabled) {
    bool shouldSet = state_.access([&](State& state) {
        if (disabled) return state.refCount++ == 0;
        if (state.refCount <= 1) {
            state.refCount = 0;
            return true;
        }
        --state.refCount;
        return false;
    });
    if (!shouldSet) co_return;
    auto setting = setActualTimer_(disabled);
    co_await std::move(setting);
}

}  // namespace quoril::ApplicationClient
