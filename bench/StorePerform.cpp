// 100,000 actions performed on the main window's store while its modal holds a smart document of about 1 MB,
// against a plain loop applying the same reducer to a local state. The store copies the state per action
// (the modal is shared, not copied), publishes it and sends a snapshot; the goal is at most twice the plain
// loop. Run with repetitions; the two are interleaved at random and each run records the load average.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Reducers/Reducers.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Store/Store.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::ApplicationStore;
using A = iOSAppAction;

constexpr int actions = 100'000;

Identifier identifier(const std::string& text) {
    return Identifier(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// 25 turns of 40 kB answers: about 1 MB of text.
Models::SmartDocument largeDocument() {
    using Models::SmartDocument;
    SmartDocument document{"Long brainstorm", {}};
    for (int index = 0; index < 25; ++index) {
        const std::string prefix = std::to_string(index);
        SmartDocument::AssistantOutput answer{identifier("answer-" + prefix), std::string(40'000, 'a'), std::nullopt,
                                              std::nullopt};
        document.messages.emplace_back(SmartDocument::Turn(
            identifier("turn-" + prefix), Date(std::chrono::seconds(1'700'000'000 + index)),
            SmartDocument::Provider(Models::VelmoraModel::fromRawValue("gemini:gemini-2.5-pro")),
            SmartDocument::SystemPrompt::defaultPrompt(),
            SmartDocument::UserInput{SmartDocument::User::account(identifier("account")), "Go on (" + prefix + ")"},
            {answer}));
    }
    return document;
}

UIState withLargeModal() {
    iOSAppState state(Models::DayDate::fromString("2026-12-17"));
    SmartDocumentModalContent::Brainstorm brainstorm{largeDocument(), identifier("attachment"), identifier("item"), {}};
    state.modal = Shared<Modal>(Modal::SmartDocument{SmartDocumentModalContent(std::move(brainstorm))});
    return state;
}

// Actions that change a small field each time, so every reduction makes a new state.
const std::vector<UIAction>& script() {
    static const std::vector<UIAction> steps = [] {
        std::vector<UIAction> out;
        out.reserve(actions);
        for (int index = 0; index < actions; ++index)
            out.emplace_back(index % 2 == 0 ? A(A::ShowSearchScreen{}) : A(A::DismissSearchScreen{}));
        return out;
    }();
    return steps;
}

void recordLoad(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
    state.SetItemsProcessed(state.iterations() * actions);
}

void PlainReducerLoop(benchmark::State& state) {
    const auto& steps = script();
    for (auto _ : state) {
        state.PauseTiming();
        UIState local = withLargeModal();
        state.ResumeTiming();
        for (const auto& action : steps) reduceAppState(local, action);
        benchmark::DoNotOptimize(local);
    }
    recordLoad(state);
}

void StorePerform(benchmark::State& state) {
    const auto& steps = script();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = Store::Store<UIState, UIAction>::make(withLargeModal(), reduceAppState);
        state.ResumeTiming();
        for (const auto& action : steps) store->perform(action);
        benchmark::DoNotOptimize(store->state());
    }
    recordLoad(state);
}

}  // namespace

BENCHMARK(PlainReducerLoop)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(StorePerform)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Alternate the two at random in one run, so that a change of load hits both alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
