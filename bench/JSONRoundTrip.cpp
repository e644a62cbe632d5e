// Decoding and re-encoding a 1 MiB document of records against nlohmann-json parsing and dumping it.
#include "JSON/JSON.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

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

BENCHMARK(JSONDecodeEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecodeEncode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONDecode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(JSONEncode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
