#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Two sides of one comparison timed in turns: each iteration runs both once, alternating which goes first,
// and the ratio first side / second side is reported as the median of the pairs with the lowest and highest
// as spread, on wall time ("wall") and on this thread's CPU time ("cpu"), beside the load average ("load").
namespace quoril::bench {

struct Times {
    double wall;
    double cpu;
};

inline Times now() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9};
}

inline void reportRatios(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters[name] = ratios[ratios.size() / 2];
    state.counters[name + "_low"] = ratios.front();
    state.counters[name + "_high"] = ratios.back();
}

inline void runPaired(benchmark::State& state, const std::function<void()>& first,
                      const std::function<void()>& second) {
    const std::function<void()>* sides[] = {&first, &second};
    std::vector<double> wallRatios, cpuRatios;
    for (auto _ : state) {
        Times spent[2]{};
        const int leading = int(wallRatios.size() % 2);
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (leading + turn) % 2;
            const Times start = now();
            (*sides[side])();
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

}  // namespace quoril::bench
