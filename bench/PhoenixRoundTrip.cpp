// Push/reply round trips over loopback against a raw-frame websocket peer: one request at a time
// (latency: median and 99th percentile), 64 requests in flight (pushes per second), and the same single
// round trip on the bare websocket, which shows what the Phoenix layer adds.
#include "Phoenix/Socket.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "Support/WebSocketPeer.hpp"
#include "WebSocket/WebSocket.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

Phoenix::Socket connectedSocket(const testing::WebSocketPeer& peer) {
    auto socket = Phoenix::Socket::system([url = peer.url()] { return url; }, Phoenix::Message::decode,
                                          [](const Phoenix::Push& push) { return Phoenix::Push::encode(push); },
                                          67'108'864);
    MainLoop::runUntilComplete(socket.connect());
    return socket;
}

void reportLatencies(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[std::min(microseconds.size() - 1, microseconds.size() * 99 / 100)];
}

void PhoenixRequestRoundTrip(benchmark::State& state) {
    testing::WebSocketPeer peer;
    auto socket = connectedSocket(peer);
    const auto payload = JSON::dictionary({{"body", "hello"}, {"n", 1}});
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto reply = MainLoop::runUntilComplete(socket.request("bench:1", "ping", payload));
        benchmark::DoNotOptimize(reply);
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, latencies);
    state.SetItemsProcessed(state.iterations());
    MainLoop::runUntilComplete(socket.disconnect());
}
BENCHMARK(PhoenixRequestRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

Task<void> requestMany(Phoenix::Socket socket, int count) {
    std::vector<TaskHandle<Phoenix::Message>> inFlight;
    for (int index = 0; index < count; ++index)
        inFlight.push_back(startTask([socket] { return socket.request("bench:1", "ping", JSON::dictionary()); }));
    for (auto& request : inFlight) {
        auto reply = co_await request.value();
        benchmark::DoNotOptimize(reply);
    }
}

void PhoenixPipelinedRequests(benchmark::State& state) {
    testing::WebSocketPeer peer;
    auto socket = connectedSocket(peer);
    constexpr int inFlight = 64;
    for (auto _ : state) MainLoop::runUntilComplete(requestMany(socket, inFlight));
    state.SetItemsProcessed(state.iterations() * inFlight);
    MainLoop::runUntilComplete(socket.disconnect());
}
BENCHMARK(PhoenixPipelinedRequests)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

Task<void> bareRoundTrip(WebSocket::WebSocket webSocket, AsyncStream<WebSocket::WebSocketMessage>::Iterator* replies) {
    auto sending = webSocket.send(WebSocket::WebSocketMessage::text(R"([null,1,"bench:1","ping",{}])"));
    co_await std::move(sending);
    auto reply = co_await replies->next();
    benchmark::DoNotOptimize(reply);
}

void BareWebSocketRoundTrip(benchmark::State& state) {
    testing::WebSocketPeer peer;
    auto webSocket = WebSocket::WebSocket::system(peer.url(), {67'108'864, 60, 604'800}, nullptr, nullptr);
    auto messages = webSocket.messages();
    auto replies = messages.makeAsyncIterator();
    MainLoop::runUntilComplete(webSocket.open());
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        MainLoop::runUntilComplete(bareRoundTrip(webSocket, &replies));
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, latencies);
    state.SetItemsProcessed(state.iterations());
    MainLoop::runUntilComplete(webSocket.close(WebSocket::WebSocketCloseCode::normalClosure, std::nullopt));
}
BENCHMARK(BareWebSocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
