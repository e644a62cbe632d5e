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
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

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

void SpawnAndAwait_Task(benchmark::State& state) {
    while (state.KeepRunningBatch(spawnBatch)) MainLoop::runUntilComplete(spawnAndAwait(spawnBatch));
}
BENCHMARK(SpawnAndAwait_Task)->UseRealTime();

void SpawnAndAwait_AsioCoSpawn(benchmark::State& state) {
    while (state.KeepRunningBatch(spawnBatch)) {
        asio::co_spawn(referencePool(), coSpawnAndAwait(spawnBatch), asio::use_future).get();
    }
}
BENCHMARK(SpawnAndAwait_AsioCoSpawn)->UseRealTime();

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
