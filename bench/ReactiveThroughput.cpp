// 10^7 integers through PassthroughSubject | map | filter | sink, against the same work done by a plain
// loop calling two std::functions. The ratio of the two times is the cost of the reactive chain.
#include "Platform/Reactive/Filter.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/PassthroughSubject.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr int count = 10'000'000;

void plainLoop(benchmark::State& state) {
    const std::function<int(int)> transform = [](int value) { return value * 2; };
    const std::function<bool(int)> predicate = [](int value) { return value % 3 == 0; };
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            const int value = transform(i);
            if (predicate(value)) sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void reactiveChain(benchmark::State& state) {
    using namespace quoril;
    for (auto _ : state) {
        std::int64_t sum = 0;
        auto subject = PassthroughSubject<int, Never>::make();
        auto token = subject | map([](int value) { return value * 2; }) |
                     filter([](int value) { return value % 3 == 0; }) | sink([&](int value) { sum += value; });
        for (int i = 0; i < count; ++i) subject->send(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(plainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(reactiveChain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
