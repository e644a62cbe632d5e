// Push/reply round trips against the server's realtime endpoint on loopback: our client one push at a
// time (median and 99th-percentile latency) and with 64 pushes in flight, then the official JavaScript
// client (npm phoenix, driven by node through Tests/Server/peers/roundtrip.mjs) doing the same loops
// against the same server in the same run.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

constexpr const char* sharedSecret = "bench-secret";
constexpr int inFlight = 64;

Data randomBytes(std::size_t count) {
    Data bytes(count);
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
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

    static Endpoint& shared() {
        static Endpoint endpoint;
        return endpoint;
    }
};

struct JoinedSocket {
    Phoenix::Socket socket;
    Phoenix::Channel channel;
};

JoinedSocket joinedSocket(Endpoint& endpoint) {
    auto socket = Phoenix::Socket::system([&endpoint] { return endpoint.socketURL(); }, Phoenix::Message::decode,
                                          [](const Phoenix::Push& push) { return Phoenix::Push::encode(push); },
                                          67'108'864);
    MainLoop::runUntilComplete(socket.connect());
    auto channel = MainLoop::runUntilComplete(socket.channel("devices:" + endpoint.device.id, JSON::dictionary()));
    MainLoop::runUntilComplete(channel.join());
    return {std::move(socket), std::move(channel)};
}

void reportLatencies(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

void OurClientRoundTrip(benchmark::State& state) {
    auto joined = joinedSocket(Endpoint::shared());
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto reply = MainLoop::runUntilComplete(joined.channel.request("remove_apns_device_token", JSON::dictionary()));
        benchmark::DoNotOptimize(reply);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, latencies);
    state.SetItemsProcessed(state.iterations());
    MainLoop::runUntilComplete(joined.socket.disconnect());
}
BENCHMARK(OurClientRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

Task<void> pushMany(Phoenix::Channel channel, int count) {
    std::vector<TaskHandle<JSON>> pending;
    for (int index = 0; index < count; ++index)
        pending.push_back(startTask([channel] { return channel.request("remove_apns_device_token", JSON::dictionary()); }));
    for (auto& push : pending) {
        auto reply = co_await push.value();
        benchmark::DoNotOptimize(reply);
    }
}

void OurClientPipelined(benchmark::State& state) {
    auto joined = joinedSocket(Endpoint::shared());
    for (auto _ : state) MainLoop::runUntilComplete(pushMany(joined.channel, inFlight));
    state.SetItemsProcessed(state.iterations() * inFlight);
    MainLoop::runUntilComplete(joined.socket.disconnect());
}
BENCHMARK(OurClientPipelined)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Runs the JavaScript loops once and reports their figures as counters; items per second is the
// pipelined rate, comparable with OurClientPipelined's.
void JavaScriptClient(benchmark::State& state) {
    auto& endpoint = Endpoint::shared();
    const std::string script = QUORIL_SOURCE_DIR "/Tests/Server/peers/roundtrip.mjs";
    const std::string command = "QUORIL_PORT=" + std::to_string(endpoint.server.port()) +
                                " QUORIL_DEVICE_ID=" + endpoint.device.id + " QUORIL_SECRET=" + sharedSecret +
                                " QUORIL_SIGNING_KEY=" + base64URLEncodedString(endpoint.device.signingPrivate) +
                                " QUORIL_IN_FLIGHT=" + std::to_string(inFlight) + " node '" + script + "'";
    for (auto _ : state) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
        const auto figures = nlohmann::json::parse(output, nullptr, false);
        if (!figures.is_object()) {
            state.SkipWithError("the JavaScript client did not run (node and Tests/Server/peers installed?)");
            return;
        }
        for (const char* name : {"median_us", "p99_us", "sequential_per_s", "pipelined_per_s"})
            state.counters[name] = figures.value(name, 0.0);
    }
}
BENCHMARK(JavaScriptClient)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
