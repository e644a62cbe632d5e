// The async stream encrypter and decrypter on a 256 MiB file in 4 MiB chunks, each beside raw libsodium
// secret-stream push or pull over the same bytes and chunk sizes, alternating in the same run. Counters: the
// best throughput of each over the iterations (the machine may be shared: the best run is the least
// disturbed), and "ratio" = ours / raw (the goal is at least 0.85).
#include "Encryption/AsyncStreamDecrypter.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace quoril;
using namespace quoril::Encryption;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t fileSize = 256 * 1024 * 1024;
constexpr std::int64_t maxChunkSize = 4 * 1024 * 1024;
constexpr std::int64_t maxMessageSize = maxChunkSize - crypto_secretstream_xchacha20poly1305_ABYTES;

struct SourceFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("stream-bench-" + std::to_string(::getpid()));
    SourceFile() {
        Data bytes(fileSize);
        randombytes_buf(bytes.data(), bytes.size());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), fileSize);
    }
    ~SourceFile() { std::filesystem::remove(path); }
};

const SourceFile& sourceFile() {
    static const SourceFile file;
    return file;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

Task<std::vector<Chunk>> encryptAll(std::shared_ptr<AsyncStreamEncrypter> encrypter) {
    std::vector<Chunk> chunks;
    while (true) {
        auto chunk = co_await encrypter->next();
        if (!chunk) break;
        chunks.push_back(std::move(*chunk));
    }
    co_return chunks;
}

// As an uploader does: each chunk is handed on and dropped before the next one is made.
Task<std::int64_t> encryptAndDrop(std::shared_ptr<AsyncStreamEncrypter> encrypter) {
    std::int64_t total = 0;
    while (true) {
        auto chunk = co_await encrypter->next();
        if (!chunk) break;
        total += static_cast<std::int64_t>(chunk->data.size());
    }
    co_return total;
}

Task<std::int64_t> decryptAll(std::shared_ptr<AsyncStreamDecrypter> decrypter, std::vector<Chunk> chunks) {
    std::int64_t total = 0;
    for (auto& chunk : chunks) {
        auto plain = co_await decrypter->decrypt(std::move(chunk));
        total += static_cast<std::int64_t>(plain.data.size());
    }
    co_return total;
}

// Raw libsodium: the file read in the same slices, each pushed into a reused buffer.
void rawPush(const std::filesystem::path& path) {
    Data key(crypto_secretstream_xchacha20poly1305_KEYBYTES), header(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    crypto_secretstream_xchacha20poly1305_keygen(key.data());
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
    Data message(maxMessageSize), cipher(maxChunkSize);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (true) {
        std::size_t filled = 0;
        while (filled < message.size()) {
            const ssize_t count = ::read(descriptor, message.data() + filled, message.size() - filled);
            if (count <= 0) break;
            filled += static_cast<std::size_t>(count);
        }
        if (filled == 0) break;
        const unsigned char tag = filled < message.size() ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                          : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        unsigned long long length = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, cipher.data(), &length, message.data(), filled, nullptr, 0,
                                                   tag);
        benchmark::DoNotOptimize(cipher.data());
    }
    ::close(descriptor);
}

// Raw libsodium: the same chunks pulled into a reused buffer.
void rawPull(const Data& key, const Data& header, const std::vector<Chunk>& chunks) {
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data(), key.data());
    Data message(maxChunkSize);
    for (const auto& chunk : chunks) {
        unsigned long long length = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, message.data(), &length, &tag, chunk.data.data(),
                                                       chunk.data.size(), nullptr, 0) != 0) {
            std::abort();
        }
        benchmark::DoNotOptimize(message.data());
    }
}

// The fastest run of each side over the iterations, reported as throughput and ratio.
struct BestTimes {
    double ours = 1e9;
    double raw = 1e9;

    void add(benchmark::State& state, double oursSeconds, double rawSeconds) {
        ours = std::min(ours, oursSeconds);
        raw = std::min(raw, rawSeconds);
        state.SetIterationTime(oursSeconds);
    }
    void report(benchmark::State& state) const {
        const double megabytes = static_cast<double>(fileSize) / 1e6;
        state.counters["ours_MBps"] = megabytes / ours;
        state.counters["raw_MBps"] = megabytes / raw;
        state.counters["ratio"] = raw / ours;
    }
};

void BM_AsyncStreamEncrypter(benchmark::State& state) {
    const auto& file = sourceFile();
    BestTimes best;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto total = MainLoop::runUntilComplete(encryptAndDrop(encryptedChunks(file.path, maxChunkSize)));
        const double oursSeconds = seconds(Clock::now() - start);
        benchmark::DoNotOptimize(total);
        start = Clock::now();
        rawPush(file.path);
        const double rawSeconds = seconds(Clock::now() - start);
        best.add(state, oursSeconds, rawSeconds);
    }
    best.report(state);
}

void BM_AsyncStreamDecrypter(benchmark::State& state) {
    const auto& file = sourceFile();
    auto encrypter = encryptedChunks(file.path, maxChunkSize);
    const auto chunks = MainLoop::runUntilComplete(encryptAll(encrypter));
    BestTimes best;
    for (auto _ : state) {
        auto copies = chunks;  // the decrypter takes its chunks; the copy is not measured
        auto start = Clock::now();
        auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), maxChunkSize);
        const auto total = MainLoop::runUntilComplete(decryptAll(decrypter, std::move(copies)));
        const double oursSeconds = seconds(Clock::now() - start);
        if (total != fileSize) std::abort();
        start = Clock::now();
        rawPull(encrypter->key(), encrypter->header(), chunks);
        const double rawSeconds = seconds(Clock::now() - start);
        best.add(state, oursSeconds, rawSeconds);
    }
    best.report(state);
}

BENCHMARK(BM_AsyncStreamEncrypter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AsyncStreamDecrypter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
