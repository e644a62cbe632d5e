// The async stream encrypter and decrypter on a 256 MiB file in 4 MiB chunks, each beside raw libsodium
// secret-stream push or pull over the same bytes and chunk sizes, in pairs of runs in the same process (the
// two sides alternate which goes first). Counters: "ratio" = raw time / our time, as the median of the pairs
// with the lowest and highest pair as spread; the goal is at least 0.95. A small-stream benchmark sets up,
// encrypts and decrypts a 1 KiB stream beside raw libsodium doing the same; its "slowdown" = our time / raw
// time, with the goal of at most 3. Both sides run under the same allocator settings (main() below), so that
// neither pays for the heap being handed back to the kernel and faulted in again.
#include "Encryption/AsyncStreamDecrypter.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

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

// Paired runs: each iteration times one run of each side, alternating which goes first.
struct Pairs {
    std::vector<double> ours;
    std::vector<double> raw;

    void run(benchmark::State& state, const std::function<void()>& oursRun, const std::function<void()>& rawRun) {
        const bool oursFirst = ours.size() % 2 == 0;
        double oursSeconds = 0;
        double rawSeconds = 0;
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const auto start = Clock::now();
            runOurs ? oursRun() : rawRun();
            (runOurs ? oursSeconds : rawSeconds) = seconds(Clock::now() - start);
        }
        ours.push_back(oursSeconds);
        raw.push_back(rawSeconds);
        state.SetIterationTime(oursSeconds);
    }

    // Each pair's raw / ours (or ours / raw when inverted): median, lowest and highest.
    void report(benchmark::State& state, const std::string& name, bool inverted) const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(inverted ? ours[i] / raw[i] : raw[i] / ours[i]);
        if (ratios.empty()) return;
        std::sort(ratios.begin(), ratios.end());
        state.counters[name] = ratios[ratios.size() / 2];
        state.counters[name + "_low"] = ratios.front();
        state.counters[name + "_high"] = ratios.back();
    }
};

void BM_AsyncStreamEncrypter(benchmark::State& state) {
    const auto& file = sourceFile();
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            state,
            [&] {
                const auto total = MainLoop::runUntilComplete(encryptAndDrop(encryptedChunks(file.path, maxChunkSize)));
                benchmark::DoNotOptimize(total);
            },
            [&] { rawPush(file.path); });
    }
    pairs.report(state, "ratio", false);
}

void BM_AsyncStreamDecrypter(benchmark::State& state) {
    const auto& file = sourceFile();
    auto encrypter = encryptedChunks(file.path, maxChunkSize);
    const auto chunks = MainLoop::runUntilComplete(encryptAll(encrypter));
    Pairs pairs;
    for (auto _ : state) {
        auto copies = chunks;  // the decrypter takes its chunks; the copy is not measured
        pairs.run(
            state,
            [&] {
                auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), maxChunkSize);
                const auto total = MainLoop::runUntilComplete(decryptAll(decrypter, std::move(copies)));
                if (total != fileSize) std::abort();
            },
            [&] { rawPull(encrypter->key(), encrypter->header(), chunks); });
    }
    pairs.report(state, "ratio", false);
}

constexpr std::size_t smallSize = 1024;
constexpr int smallStreamsPerRun = 200;

// A whole small stream of ours: set-up of both sides, one chunk each way, and the end of the run.
Task<std::int64_t> smallStream(Data plain) {
    auto encrypter = encryptedChunks(std::move(plain), maxChunkSize);
    auto chunk = co_await encrypter->next();
    auto end = co_await encrypter->next();
    if (!chunk || end) std::abort();
    auto decrypter = AsyncStreamDecrypter::make(encrypter->key(), encrypter->header(), maxChunkSize);
    auto decrypted = co_await decrypter->decrypt(std::move(*chunk));
    co_return static_cast<std::int64_t>(decrypted.data.size());
}

Task<std::int64_t> smallStreams(Data plain) {
    std::int64_t total = 0;
    for (int i = 0; i < smallStreamsPerRun; ++i) {
        auto size = co_await smallStream(plain);
        total += size;
    }
    co_return total;
}

// Raw libsodium: the same stream set up, pushed and pulled.
void rawSmallStream(const Data& plain) {
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_keygen(key);
    crypto_secretstream_xchacha20poly1305_state push;
    crypto_secretstream_xchacha20poly1305_init_push(&push, header, key);
    Data cipher(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES);
    crypto_secretstream_xchacha20poly1305_push(&push, cipher.data(), nullptr, plain.data(), plain.size(), nullptr, 0,
                                               crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    crypto_secretstream_xchacha20poly1305_state pull;
    crypto_secretstream_xchacha20poly1305_init_pull(&pull, header, key);
    Data message(plain.size());
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&pull, message.data(), nullptr, &tag, cipher.data(), cipher.size(),
                                                   nullptr, 0) != 0) {
        std::abort();
    }
    benchmark::DoNotOptimize(message.data());
}

void BM_SmallStream(benchmark::State& state) {
    Data plain(smallSize);
    randombytes_buf(plain.data(), plain.size());
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            state,
            [&] {
                const auto total = MainLoop::runUntilComplete(smallStreams(plain));
                if (total != static_cast<std::int64_t>(smallSize) * smallStreamsPerRun) std::abort();
            },
            [&] {
                for (int i = 0; i < smallStreamsPerRun; ++i) rawSmallStream(plain);
            });
    }
    pairs.report(state, "slowdown", true);
}

BENCHMARK(BM_AsyncStreamEncrypter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK(BM_AsyncStreamDecrypter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK(BM_SmallStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace

int main(int argc, char** argv) {
    // Large blocks stay on the heap and freed memory stays with the process, for both sides alike: glibc
    // would otherwise map and unmap each 4 MiB buffer, and that cost would fall on one side only.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
