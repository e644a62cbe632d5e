#include "ApplicationStore/RunningState/RunningState.hpp"

#include "AsyncExtensions/AsyncThrowingFuture.hpp"
#include "AsyncExtensions/PublisherAsyncValues.hpp"
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"
#include "Platform/Reactive/Sink.hpp"

// The convenience members: every one reads, follows or changes the Mac state through the six operations.
namespace quoril::ApplicationStore {

namespace {

template <typename State>
RunningState::Mutation<State> startingFromDefault(std::function<void(State&)> change) {
    return [change = std::move(change)](std::optional<State>& state) {
        if (!state) state = State{};
        change(*state);
    };
}

template <typename State>
RunningState::Mutation<State> ifPresent(std::function<void(State&)> change) {
    return [change = std::move(change)](std::optional<State>& state) {
        if (state) change(*state);
    };
}

std::optional<URL> serverURL(const std::optional<LocalServerSettings>& settings) {
    if (!settings || !settings->isEnabled) return std::nullopt;
    return settings->baseURL;
}

std::optional<URL> lmStudioURL(const std::optional<MacAppState>& state) {
    return state && state->lmStudioSettings ? serverURL(*state->lmStudioSettings) : std::nullopt;
}

std::optional<URL> ollamaURL(const std::optional<MacAppState>& state) {
    return state && state->ollamaSettings ? serverURL(*state->ollamaSettings) : std::nullopt;
}

}  // namespace

std::optional<RunningState::Provider> RunningState::defaultModelForNewBrainstorm() const {
    auto state = mac();
    return state ? state->defaultModelForNewBrainstorm : std::nullopt;
}

std::optional<RunningState::Provider> RunningState::lastSmartDocumentProvider() const {
    auto state = mac();
    return state ? state->lastSmartDocumentProvider : std::nullopt;
}

std::optional<RunningState::Provider> RunningState::lastSearchProvider() const {
    auto state = mac();
    return state ? state->lastSearchProvider : std::nullopt;
}

std::optional<URL> RunningState::lmStudioBaseURL() const {
    return lmStudioURL(mac());
}

std::optional<URL> RunningState::ollamaBaseURL() const {
    return ollamaURL(mac());
}

AsyncStream<std::optional<URL>> RunningState::lmStudioBaseURLs() const {
    return macPublisher() | map(lmStudioURL) | removeDuplicates() | AsyncExtensions::asyncValues();
}

AsyncStream<std::optional<URL>> RunningState::ollamaBaseURLs() const {
    return macPublisher() | map(ollamaURL) | removeDuplicates() | AsyncExtensions::asyncValues();
}

bool RunningState::isInitialSyncCompleted() const {
    auto state = mac();
    return state && state->isInitialSyncCompleted;
}

AnyPublisher<bool, Never> RunningState::initialSyncCompletionPublisher() const {
    return eraseToAnyPublisher(macPublisher() | map([](const std::optional<MacAppState>& state) {
                                   return state && state->isInitialSyncCompleted;
                               }) |
                               removeDuplicates());
}

Task<void> RunningState::waitForInitialSyncCompletion() const {
    if (isInitialSyncCompleted()) co_return;
    auto future = AsyncExtensions::AsyncThrowingFuture<void>::make();
    // The state first: subscribing may start the query, which clears a failure of an earlier one.
    auto completion = initialSyncCompletionPublisher() | filter([](bool completed) { return completed; }) |
                      sink([future](bool) { future->resolve(); });
    auto failures = macReadFailures() | sink([future](const std::exception_ptr& error) {
                        if (error) future->fail(error);
                    });
    auto waiting = future->value();
    co_await std::move(waiting);
}

std::optional<std::vector<std::string>> RunningState::aiSharingModelIDs() const {
    auto state = mac();
    return state ? state->aiSharingModelIDs : std::nullopt;
}

std::optional<BrainstormWindowPreferredSize> RunningState::brainstormWindowPreferredSize() const {
    auto state = mac();
    return state ? state->brainstormWindowPreferredSize : std::nullopt;
}

void RunningState::setDefaultModelForNewBrainstorm(std::optional<Provider> provider) const {
    updateMac(ifPresent<MacAppState>(
        [&](MacAppState& state) { state.setDefaultModelForNewBrainstorm(std::move(provider)); }));
}

void RunningState::setLastSmartDocumentProvider(std::optional<Provider> provider) const {
    updateMac(
        ifPresent<MacAppState>([&](MacAppState& state) { state.setLastSmartDocumentProvider(std::move(provider)); }));
}

void RunningState::setLastSearchProvider(std::optional<Provider> provider) const {
    updateMac(ifPresent<MacAppState>([&](MacAppState& state) { state.setLastSearchProvider(std::move(provider)); }));
}

void RunningState::setAISharingModelIDs(std::optional<std::vector<std::string>> ids) const {
    updateMac(ifPresent<MacAppState>([&](MacAppState& state) { state.setAISharingModelIDs(std::move(ids)); }));
}

void RunningState::setInitialSyncCompleted(bool completed) const {
    updateMac(startingFromDefault<MacAppState>([&](MacAppState& state) { state.setInitialSyncCompleted(completed); }));
}

void RunningState::resetInitialSyncState() const {
    setInitialSyncCompleted(false);
}

void RunningState::setBrainstormWindowPreferredWidth(double width) const {
    updateMac(
        startingFromDefault<MacAppState>([&](MacAppState& state) { state.setBrainstormWindowPreferredWidth(width); }));
}

void RunningState::setBrainstormWindowPreferredSize(double width, double height) const {
    updateMac(startingFromDefault<MacAppState>(
        [&](MacAppState& state) { state.setBrainstormWindowPreferredSize(width, height); }));
}

}  // namespace quoril::ApplicationStore
