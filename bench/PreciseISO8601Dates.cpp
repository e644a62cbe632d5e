// Formatting and parsing the precise timestamp text, per operation over 10^6 different timestamps.
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::size_t count = 1'000'000;

const std::vector<quoril::Date>& dates() {
    static const std::vector<quoril::Date> values = [] {
        std::mt19937_64 generator(8601);
        // 1900 to 2200.
        std::uniform_int_distribution<std::int64_t> nanoseconds(-2'208'988'800'000'000'000, 7'258'118'400'000'000'000);
        std::vector<quoril::Date> result(count);
        for (auto& date : result) date = quoril::Date(std::chrono::nanoseconds(nanoseconds(generator)));
        return result;
    }();
    return values;
}

void DateFormat(benchmark::State& state) {
    quoril::PreciseISO8601DateFormatter formatter;
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.string(dates()[index]));
        if (++index == count) index = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void DateParse(benchmark::State& state) {
    quoril::PreciseISO8601DateFormatter formatter;
    std::vector<std::string> texts;
    texts.reserve(count);
    for (const auto& date : dates()) texts.push_back(formatter.string(date));
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter.date(texts[index]));
        if (++index == count) index = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(DateFormat);
BENCHMARK(DateParse);
BENCHMARK_MAIN();
