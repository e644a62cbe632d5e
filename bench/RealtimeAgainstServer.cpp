// Push/reply round trips against the server's realtime endpoint on loopback, our client beside the official
// JavaScript client (npm phoenix, driven by node through Tests/Server/peers/roundtrip.mjs), in alternating
// rounds against the same server in one run: each round runs both clients, ours first in even rounds and
// the JavaScript one first in odd rounds, each doing one push at a time, then 64 pushes in flight.
// Counters (medians over the rounds, with the lowest and highest round beside them):
// "<loop>_ours_per_s", "<loop>_js_per_s", "<loop>_ratio" (ours over the JavaScript client's rate, per round)
// for loop "sequential" and "pipelined"; "ours_median_us" and "js_median_us", the one-at-a-time latency;
// CPU per push: "<loop>_ours_cpu_us" (this process: our client and the server), "<loop>_js_cpu_us" (the
// node process), "js_server_cpu_us" (this process while node runs: the server alone, both loops); and the
// one-minute load average before and after the run.
#include "Base64URL/Base64URL.hpp"
#include "Phoenix/Channel.hpp"
#include "Phoenix/Socket.hpp"
#include "PhoenixClient/PhoenixClient.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/ServerTestSupport.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

constexpr const char* sharedSecret = "bench-secret";
constexpr int inFlight = 64;
constexpr int sequentialPushes = 2000;
constexpr int pipelinedBatches = 100;
constexpr int rounds = 9;

Data randomBytes(std::size_t count) {
    Data bytes(count);
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

// CPU time of this process so far, user and system, in microseconds.
double processCPUMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micro = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_usec); };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// One server for the whole run, with one registered device.
struct Endpoint {
    Server::SQLiteServerStorage storage{":memory:"};
    Server::DeviceRegistry registry{storage, {sharedSecret, 300, 600, {}}};
    Server::HTTPServer server{Server::HTTPServer::Options{}, registry};
    Server::testing::TestDevice device{base64URLEncodedString(randomBytes(16))};

    Endpoint() {
        const JSON challenge = registry.registerDevice(device.registerBody()).body;
        const Data plaintext = device.open(*base64URLDecoded(*challenge.stringValue("encrypted_data")));
        const auto answer = registry.answerChallenge(R"({"id":")" + *challenge.stringValue("id") +
                                                     R"(","signature":")" +
                                                     base64URLEncodedString(device.sign(plaintext)) + R"("})");
        if (answer.status != 201) throw std::runtime_error("device registration failed: " + answer.body.encode());
        server.start();
    }

    std::string socketURL() const {
        const auto base = "ws://127.0.0.1:" + std::to_string(server.port()) + "/socket";
        return PhoenixClient::addQueryItems(base, {{"device_id", device.id},
                                                   {"shared_secret", sharedSecret},
                                                   {"connect_nonce", device.nonce(std::time(nullptr), randomBytes(8))},
                                                   {"version", "2"}});
    }
};

// One round's figures of one client.
struct Figures {
    double sequentialPerSecond = 0;
    double pipelinedPerSecond = 0;
    double medianMicroseconds = 0;
    double sequentialCPU = 0;  // µs per push
    double pipelinedCPU = 0;
    double serverCPU = 0;  // µs per push, the JavaScript client's rounds only
};

Task<void> pushMany(Phoenix::Channel channel, int count) {
    std::vector<TaskHandle<JSON>> pending;
    pending.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        pending.push_back(startTask([channel] { return channel.request("remove_apns_device_token", JSON::dictionary()); }));
    for (auto& push : pending) {
        auto reply = co_await push.value();
        benchmark::DoNotOptimize(reply);
    }
}

Figures ourRound(Endpoint& endpoint) {
    auto socket = Phoenix::Socket::system([&endpoint] { return endpoint.socketURL(); }, Phoenix::Message::decode,
                                          [](const Phoenix::Push& push) { return Phoenix::Push::encode(push); },
                                          67'108'864);
    MainLoop::runUntilComplete(socket.connect());
    auto channel = MainLoop::runUntilComplete(socket.channel("devices:" + endpoint.device.id, JSON::dictionary()));
    MainLoop::runUntilComplete(channel.join());

    Figures figures;
    std::vector<double> latencies;
    latencies.reserve(sequentialPushes);
    double cpu = processCPUMicroseconds();
    auto start = Clock::now();
    for (int push = 0; push < sequentialPushes; ++push) {
        const auto sent = Clock::now();
        auto reply = MainLoop::runUntilComplete(channel.request("remove_apns_device_token", JSON::dictionary()));
        benchmark::DoNotOptimize(reply);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    figures.sequentialPerSecond = sequentialPushes / std::chrono::duration<double>(Clock::now() - start).count();
    figures.sequentialCPU = (processCPUMicroseconds() - cpu) / sequentialPushes;
    std::nth_element(latencies.begin(), latencies.begin() + sequentialPushes / 2, latencies.end());
    figures.medianMicroseconds = latencies[sequentialPushes / 2];

    cpu = processCPUMicroseconds();
    start = Clock::now();
    for (int batch = 0; batch < pipelinedBatches; ++batch) MainLoop::runUntilComplete(pushMany(channel, inFlight));
    figures.pipelinedPerSecond =
        pipelinedBatches * inFlight / std::chrono::duration<double>(Clock::now() - start).count();
    figures.pipelinedCPU = (processCPUMicroseconds() - cpu) / (pipelinedBatches * inFlight);
    MainLoop::runUntilComplete(socket.disconnect());
    return figures;
}

Figures javaScriptRound(Endpoint& endpoint) {
    const std::string script = QUORIL_SOURCE_DIR "/Tests/Server/peers/roundtrip.mjs";
    const std::string command =
        "QUORIL_PORT=" + std::to_string(endpoint.server.port()) + " QUORIL_DEVICE_ID=" + endpoint.device.id +
        " QUORIL_SECRET=" + sharedSecret + " QUORIL_SIGNING_KEY=" +
        base64URLEncodedString(endpoint.device.signingPrivate) + " QUORIL_IN_FLIGHT=" + std::to_string(inFlight) +
        " QUORIL_ROUNDS=" + std::to_string(sequentialPushes) + " QUORIL_BATCHES=" + std::to_string(pipelinedBatches) +
        " node '" + script + "'";
    const double cpu = processCPUMicroseconds();
    std::string output;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    }
    const auto figures = nlohmann::json::parse(output, nullptr, false);
    if (!figures.is_object()) {
        throw std::runtime_error("the JavaScript client did not run (node and Tests/Server/peers installed?)");
    }
    Figures result;
    result.sequentialPerSecond = figures.value("sequential_per_s", 0.0);
    result.pipelinedPerSecond = figures.value("pipelined_per_s", 0.0);
    result.medianMicroseconds = figures.value("median_us", 0.0);
    result.sequentialCPU = figures.value("sequential_cpu_us_per_push", 0.0);
    result.pipelinedCPU = figures.value("pipelined_cpu_us_per_push", 0.0);
    result.serverCPU = (processCPUMicroseconds() - cpu) / (sequentialPushes + pipelinedBatches * inFlight);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median, and the lowest and highest values beside it.
void report(benchmark::State& state, const std::string& name, std::vector<double> values) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[name] = median(values);
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

void RealtimeClientsAlternating(benchmark::State& state) {
    try {
        Endpoint endpoint;
        state.counters["load_before"] = loadAverage();
        std::map<std::string, std::vector<double>> series;
        const auto started = Clock::now();
        for (auto _ : state) {
            for (int round = 0; round < rounds; ++round) {
                Figures ours;
                Figures theirs;
                if (round % 2 == 0) {
                    ours = ourRound(endpoint);
                    theirs = javaScriptRound(endpoint);
                } else {
                    theirs = javaScriptRound(endpoint);
                    ours = ourRound(endpoint);
                }
                series["sequential_ours_per_s"].push_back(ours.sequentialPerSecond);
                series["sequential_js_per_s"].push_back(theirs.sequentialPerSecond);
                series["sequential_ratio"].push_back(ours.sequentialPerSecond / theirs.sequentialPerSecond);
                series["pipelined_ours_per_s"].push_back(ours.pipelinedPerSecond);
                series["pipelined_js_per_s"].push_back(theirs.pipelinedPerSecond);
                series["pipelined_ratio"].push_back(ours.pipelinedPerSecond / theirs.pipelinedPerSecond);
                series["ours_median_us"].push_back(ours.medianMicroseconds);
                series["js_median_us"].push_back(theirs.medianMicroseconds);
                series["sequential_ours_cpu_us"].push_back(ours.sequentialCPU);
                series["sequential_js_cpu_us"].push_back(theirs.sequentialCPU);
                series["pipelined_ours_cpu_us"].push_back(ours.pipelinedCPU);
                series["pipelined_js_cpu_us"].push_back(theirs.pipelinedCPU);
                series["js_server_cpu_us"].push_back(theirs.serverCPU);
            }
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        }
        for (auto& [name, values] : series) report(state, name, values);
        state.counters["load_after"] = loadAverage();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(RealtimeClientsAlternating)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
