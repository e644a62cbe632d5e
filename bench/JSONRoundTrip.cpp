// Decoding and re-encoding a 1 MiB document of records against nlohmann-json parsing and dumping it. The
// paired benchmark times one round trip of each side per iteration, alternating which goes first, and
// reports ours / nlohmann's as the median of the pairs with the lowest and highest as spread, on wall time
// ("wall") and on this thread's CPU time ("cpu"), beside the load average when it ran ("load").
#include "JSON/JSON.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Records of mixed strings, numbers, booleans, nulls, arrays and objects, about 1 MiB in all.
const std::string& document() {
    static const std::string text = [] {
        std::string out = "[";
        for (int i = 0; out.size() < (1 << 20); ++i) {
            if (i) out += ',';
            out += R"({"id":"rec)" + std::to_string(i * 7919) + R"(AbCdEfGhIjKlMn","title":"Item \u00e9 number )" +
                   std::to_string(i) + R"( at https://example.com/x/)" + std::to_string(i) + R"(","count":)" +
                   std::to_string(i * 31) + R"(,"score":)" + std::to_string(i * 0.37 + 0.001) + R"(,"done":)" +
                   (i % 2 ? "true" : "false") + R"(,"note":null,"tags":["alpha","beta",")" + std::to_string(i % 97) +
                   R"("],"position":{"x":)" + std::to_string(i % 640) + R"(,"y":-)" + std::to_string(i % 480) +
                   R"(.5}})";
        }
        return out + "]";
    }();
    return text;
}

struct Times {
    double wall;
    double cpu;
};

Times now() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9};
}

void reportRatios(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters[name] = ratios[ratios.size() / 2];
    state.counters[name + "_low"] = ratios.front();
    state.counters[name + "_high"] = ratios.back();
}

void JSONDecodeEncode_Paired(benchmark::State& state) {
    const std::function<void()> sides[] = {
        [] { benchmark::DoNotOptimize(quoril::JSON::decode(document()).encode()); },
        [] { benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump()); },
    };
    std::vector<double> wallRatios, cpuRatios;
    for (auto _ : state) {
        Times spent[2]{};
        const int first = int(wallRatios.size() % 2);
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (first + turn) % 2;
            const Times start = now();
            sides[side]();
            const Times end = now();
            spent[side] = {end.wall - start.wall, end.cpu - start.cpu};
        }
        wallRatios.push_back(spent[0].wall / spent[1].wall);
        cpuRatios.push_back(spent[0].cpu / spent[1].cpu);
    }
    reportRatios(state, "wall", std::move(wallRatios));
    reportRatios(state, "cpu", std::move(cpuRatios));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

void JSONDecodeEncode_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::JSON::decode(document()).encode());
    state.SetBytesProcessed(state.iterations() * document().size());
}

void JSONDecodeEncode_Nlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump());
    state.SetBytesProcessed(state.iterations() * document().size());
}

// The two halves apart, to see where a difference comes from.
void JSONDecode_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::JSON::decode(document()));
    state.SetBytesProcessed(state.iterations() * document().size());
}

void JSONDecode_Nlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document()));
    state.SetBytesProcessed(state.iterations() * document().size());
}

void JSONEncode_Ours(benchmark::State& state) {
    quoril::JSON value = quoril::JSON::decode(document());
    for (auto _ : state) benchmark::DoNotOptimize(value.encode());
    state.SetBytesProcessed(state.iterations() * document().size());
}

void JSONEncode_Nlohmann(benchmark::State& state) {
    nlohmann::json value = nlohmann::json::parse(document());
    for (auto _ : state) benchmark::DoNotOptimize(value.dump());
    state.SetBytesProcessed(state.iterations() * document().size());
}

}  // namespace

BENCHMARK(JSONDecodeEncode_Paired)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecodeEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecodeEncode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONEncode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
