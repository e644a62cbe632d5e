// The async runtime's hot paths, each beside its Asio counterpart on a pool of the same size.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wtsan"  // Asio's fences, in ThreadSanitizer builds

#include "Platform/Async/AsyncStream.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using namespace quoril;

namespace {

// As many threads as the task pool has.
unsigned poolThreads() {
    return std::max(4u, std::thread::hardware_concurrency());
}

asio::thread_pool& referencePool() {
    static asio::thread_pool pool(poolThreads());
    return pool;
}

// Spawn-and-await of an empty task.

Task<void> empty() {
    co_return;
}

Task<void> spawnAndAwait(int count) {
    for (int i = 0; i < count; ++i) {
        auto handle = startTask(empty);
        co_await handle.value();
    }
}

asio::awaitable<void> emptyAwaitable() {
    co_return;
}

asio::awaitable<void> coSpawnAndAwait(int count) {
    auto executor = co_await asio::this_coro::executor;
    for (int i = 0; i < count; ++i) co_await asio::co_spawn(executor, emptyAwaitable(), asio::use_awaitable);
}

constexpr int spawnBatch = 1000;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// One batch of each side per iteration, alternating which goes first, wall and process CPU time apiece.
// Counters: "slowdown" = our wall time / Asio's, the median of the pairs (the goal is at most 1.5), with
// the quartiles (_p25, _p75) and the lowest and highest pair as spread; "cpu_slowdown" the same for the
// process's CPU time; "load" the one-minute load average when the run ended.
void SpawnAndAwait_TaskPairedWithAsioCoSpawn(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> wall, cpu;
    auto ours = [] { MainLoop::runUntilComplete(spawnAndAwait(spawnBatch)); };
    auto asio = [] { asio::co_spawn(referencePool(), coSpawnAndAwait(spawnBatch), asio::use_future).get(); };
    double oursWall = 0, asioWall = 0, oursCpu = 0, asioCpu = 0;
    while (state.KeepRunningBatch(spawnBatch)) {
        const bool oursFirst = wall.size() % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const auto startWall = Clock::now();
            const auto startCpu = cpuSeconds();
            runOurs ? ours() : asio();
            const double wallSeconds = std::chrono::duration<double>(Clock::now() - startWall).count();
            const double cpuSpent = cpuSeconds() - startCpu;
            (runOurs ? oursWall : asioWall) = wallSeconds;
            (runOurs ? oursCpu : asioCpu) = cpuSpent;
        }
        wall.push_back(oursWall / asioWall);
        cpu.push_back(oursCpu / asioCpu);
        state.SetIterationTime(oursWall);
    }
    auto report = [&state](std::vector<double> ratios, const std::string& name) {
        if (ratios.empty()) return;
        std::sort(ratios.begin(), ratios.end());
        state.counters[name] = ratios[ratios.size() / 2];
        state.counters[name + "_p25"] = ratios[ratios.size() / 4];
        state.counters[name + "_p75"] = ratios[ratios.size() * 3 / 4];
        state.counters[name + "_low"] = ratios.front();
        state.counters[name + "_high"] = ratios.back();
    };
    report(wall, "slowdown");
    report(cpu, "cpu_slowdown");
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}
BENCHMARK(SpawnAndAwait_TaskPairedWithAsioCoSpawn)->UseManualTime()->MinTime(2.0);

// 10^6 integers from one task to another.

constexpr int streamCount = 1'000'000;

Task<long> streamBetweenTasks() {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    auto producer = startTask(
        [](AsyncStream<int>::Continuation continuation) -> Task<void> {
            for (int i = 0; i < streamCount; ++i) continuation.yield(i);
            continuation.finish();
            co_return;
        },
        continuation);
    auto iterator = stream.makeAsyncIterator();
    long sum = 0;
    for (;;) {
        auto value = co_await iterator.next();
        if (!value) break;
        sum += *value;
    }
    co_await producer.value();
    co_return sum;
}

void Stream1M_AsyncStream(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MainLoop::runUntilComplete(streamBetweenTasks()));
}
BENCHMARK(Stream1M_AsyncStream)->Unit(benchmark::kMillisecond)->UseRealTime();

using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, int)>;

asio::awaitable<void> channelProducer(std::shared_ptr<Channel> channel) {
    for (int i = 0; i < streamCount; ++i)
        co_await channel->async_send(boost::system::error_code(), i, asio::use_awaitable);
    channel->close();
}

asio::awaitable<long> channelConsumer(std::shared_ptr<Channel> channel) {
    long sum = 0;
    for (;;) {
        try {
            sum += co_await channel->async_receive(asio::use_awaitable);
        } catch (const boost::system::system_error&) {
            co_return sum;
        }
    }
}

void Stream1M_AsioChannel(benchmark::State& state) {
    for (auto _ : state) {
        // A deep buffer stands in for the stream's unbounded one.
        auto channel = std::make_shared<Channel>(referencePool().get_executor(), 65536);
        asio::co_spawn(referencePool(), channelProducer(channel), asio::detached);
        benchmark::DoNotOptimize(asio::co_spawn(referencePool(), channelConsumer(channel), asio::use_future).get());
    }
}
BENCHMARK(Stream1M_AsioChannel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hand-written baseline: a locked queue between two threads.
void Stream1M_LockedQueueThreads(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<int> queue;
        bool finished = false;
        std::thread producer([&] {
            for (int i = 0; i < streamCount; ++i) {
                std::lock_guard lock(mutex);
                queue.push_back(i);
                changed.notify_one();
            }
            std::lock_guard lock(mutex);
            finished = true;
            changed.notify_one();
        });
        long sum = 0;
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return finished || !queue.empty(); });
            if (queue.empty()) break;
            sum += queue.front();
            queue.pop_front();
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Stream1M_LockedQueueThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Posting to a serial queue.

constexpr int postBatch = 10000;

template <typename Post>
void postBatchAndWait(Post post) {
    std::promise<void> done;
    auto finished = done.get_future();
    for (int i = 1; i < postBatch; ++i) post([] {});
    post([&done] { done.set_value(); });
    finished.wait();
}

void SerialPost_SerialQueue(benchmark::State& state) {
    auto queue = makeSerialQueue("app.velmora.bench");
    while (state.KeepRunningBatch(postBatch)) {
        postBatchAndWait([&](Executor::Work work) { queue->post(std::move(work)); });
    }
}
BENCHMARK(SerialPost_SerialQueue)->UseRealTime();

void SerialPost_AsioStrand(benchmark::State& state) {
    auto strand = asio::make_strand(referencePool());
    while (state.KeepRunningBatch(postBatch)) {
        postBatchAndWait([&](auto work) { asio::post(strand, std::move(work)); });
    }
}
BENCHMARK(SerialPost_AsioStrand)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
