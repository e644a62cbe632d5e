// The upload body writer and the download decoder on a 256 MiB file in 4 MiB chunks, each beside raw libsodium
// secret-stream push or pull with plain read and write of the same bytes, in pairs of runs in the same process
// (the two sides alternate which goes first). Counters: "slowdown" = our wall time / raw wall time and
// "cpu_slowdown" the same for the process's CPU time, each the median of the pairs with the lowest and highest as
// spread, and "load" the one-minute load average when the run ended. The goal is a slowdown of at most 1.2.
#include "HTTPClient/Transfers/DownloadDecoder.hpp"
#include "HTTPClient/Transfers/UploadContentSupport.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t fileSize = 256 * 1024 * 1024;
constexpr std::int64_t maxChunkSize = 4 * 1024 * 1024;
constexpr std::size_t maxMessageSize = maxChunkSize - crypto_secretstream_xchacha20poly1305_ABYTES;

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("transfer-bench-" + std::to_string(::getpid()) + "-" + name);
}

// A download record's 16 bytes before its ciphertext: 0x2A, the index, the tag text, the length.
Data recordHeader(std::uint32_t index, bool isFinal, std::uint32_t length) {
    Data header{0x2A};
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
    const std::string_view tag = isFinal ? "final  " : "message";
    header.insert(header.end(), tag.begin(), tag.end());
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return header;
}

struct Files {
    std::filesystem::path source = scratch("source");
    std::filesystem::path output = scratch("output");
    std::filesystem::path download = scratch("download");
    Data key;
    Data header;
    std::int64_t chunkCount = 0;

    Files() {
        Data bytes(fileSize);
        randombytes_buf(bytes.data(), bytes.size());
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), fileSize);
        // The download file: chunk records of the source's stream, as the server sends them.
        key.resize(crypto_secretstream_xchacha20poly1305_KEYBYTES);
        header.resize(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
        crypto_secretstream_xchacha20poly1305_keygen(key.data());
        crypto_secretstream_xchacha20poly1305_state state;
        crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
        std::ofstream out(download, std::ios::binary);
        Data cipher(maxChunkSize);
        for (std::size_t offset = 0; offset < bytes.size(); offset += maxMessageSize) {
            const auto length = std::min(maxMessageSize, bytes.size() - offset);
            const bool last = offset + length == bytes.size();
            unsigned long long cipherLength = 0;
            crypto_secretstream_xchacha20poly1305_push(&state, cipher.data(), &cipherLength, bytes.data() + offset,
                                                       length, nullptr, 0,
                                                       last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                            : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            auto record =
                recordHeader(static_cast<std::uint32_t>(chunkCount), last, static_cast<std::uint32_t>(cipherLength));
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
            out.write(reinterpret_cast<const char*>(cipher.data()), static_cast<std::streamsize>(cipherLength));
            chunkCount += 1;
        }
    }
    ~Files() {
        for (const auto& path : {source, output, download}) std::filesystem::remove(path);
    }
};

const Files& files() {
    static const Files instance;
    return instance;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

UniqueFd openOutput() {
    return UniqueFd(::open(files().output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// Ours: the body writer's frames for the file, each written as it comes.
Task<std::int64_t> encodeToFile() {
    auto encrypter = Encryption::AsyncStreamEncrypter::make(files().source, maxChunkSize);
    Models::RemoteAttachmentFile record{Identifier::fromBase64URLEncoded("YXR0"),
                                        "application/octet-stream",
                                        fileSize,
                                        "incomplete",
                                        encrypter->chunkCount(),
                                        maxChunkSize,
                                        encrypter->header(),
                                        Date()};
    auto frames =
        HTTPClient::UploadEncoder::encodedFileAttachment(encrypter, HTTPClient::testing::uploadContent(record));
    auto out = openOutput();
    std::int64_t total = 0;
    while (true) {
        auto next = frames->next();
        auto frame = co_await std::move(next);
        if (!frame) break;
        if (writeAll(out.get(), *frame) != 0) std::abort();
        total += static_cast<std::int64_t>(frame->size());
    }
    co_return total;
}

// Raw: the file read in the same slices, pushed, and written with the same 43-byte frame header.
void rawEncode() {
    crypto_secretstream_xchacha20poly1305_state state;
    Data header(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), files().key.data());
    UniqueFd in(::open(files().source.c_str(), O_RDONLY | O_CLOEXEC));
    auto out = openOutput();
    Data message(maxMessageSize), frame(43 + maxChunkSize);
    while (true) {
        const auto filled = readFully(in.get(), message);
        if (filled <= 0) break;
        const bool last = static_cast<std::size_t>(filled) < message.size();
        unsigned long long length = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, frame.data() + 43, &length, message.data(), static_cast<unsigned long long>(filled), nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        if (writeAll(out.get(), std::span(frame).first(43 + length)) != 0) std::abort();
    }
}

// Ours: the decoder's plaintext chunks, each written as it comes.
Task<std::int64_t> decodeToFile() {
    auto attachment = Models::Testing::sampleAttachment();
    attachment.key = files().key;
    attachment.file = Models::Testing::attachmentFile(UTTypeExtensions::UTType("public.data"), std::nullopt);
    attachment.file->header = files().header;
    attachment.file->maxChunkSize = maxChunkSize;
    attachment.file->chunkCount = files().chunkCount;
    attachment.file->size = fileSize;
    Models::Download download{Identifier::fromBase64URLEncoded("ZG93bg"), attachment.id, attachment.itemID,
                              files().download.string(), Date()};
    auto decoder = HTTPClient::DownloadDecoder::make(
        download, attachment, [](const std::string& path) { return std::filesystem::path(path); });
    auto iterator = decoder->makeAsyncIterator();
    auto out = openOutput();
    std::int64_t total = 0;
    while (true) {
        auto next = iterator.next();
        auto plain = co_await std::move(next);
        if (!plain) break;
        if (writeAll(out.get(), *plain) != 0) std::abort();
        total += static_cast<std::int64_t>(plain->size());
    }
    co_return total;
}

// Raw: the records read, pulled and written.
void rawDecode() {
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_pull(&state, files().header.data(), files().key.data());
    UniqueFd in(::open(files().download.c_str(), O_RDONLY | O_CLOEXEC));
    auto out = openOutput();
    Data record(16), cipher(maxChunkSize), message(maxChunkSize);
    for (std::int64_t index = 0; index < files().chunkCount; ++index) {
        if (readFully(in.get(), record) != 16) std::abort();
        const std::uint32_t length =
            record[12] | record[13] << 8 | record[14] << 16 | static_cast<std::uint32_t>(record[15]) << 24;
        if (readFully(in.get(), std::span(cipher).first(length)) != static_cast<ssize_t>(length)) std::abort();
        unsigned long long plainLength = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, message.data(), &plainLength, &tag, cipher.data(),
                                                       length, nullptr, 0) != 0) {
            std::abort();
        }
        if (writeAll(out.get(), std::span(message).first(plainLength)) != 0) std::abort();
    }
}

struct Pairs {
    std::vector<double> ours, raw, oursCPU, rawCPU;

    void run(benchmark::State& state, const std::function<void()>& oursRun, const std::function<void()>& rawRun) {
        const bool oursFirst = ours.size() % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const auto start = Clock::now();
            const auto cpuStart = processCPUSeconds();
            runOurs ? oursRun() : rawRun();
            (runOurs ? ours : raw).push_back(seconds(Clock::now() - start));
            (runOurs ? oursCPU : rawCPU).push_back(processCPUSeconds() - cpuStart);
        }
        state.SetIterationTime(ours.back());
    }

    static void report(benchmark::State& state, const std::string& name, const std::vector<double>& ours,
                       const std::vector<double>& raw) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / raw[i]);
        if (ratios.empty()) return;
        std::sort(ratios.begin(), ratios.end());
        state.counters[name] = ratios[ratios.size() / 2];
        state.counters[name + "_low"] = ratios.front();
        state.counters[name + "_high"] = ratios.back();
    }

    void report(benchmark::State& state) const {
        report(state, "slowdown", ours, raw);
        report(state, "cpu_slowdown", oursCPU, rawCPU);
        double load[1] = {0};
        if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
    }
};

void BM_UploadEncoder(benchmark::State& state) {
    files();
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            state, [] { benchmark::DoNotOptimize(MainLoop::runUntilComplete(encodeToFile())); }, rawEncode);
    }
    pairs.report(state);
}

void BM_DownloadDecoder(benchmark::State& state) {
    files();
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            state,
            [] {
                if (MainLoop::runUntilComplete(decodeToFile()) != fileSize) std::abort();
            },
            rawDecode);
    }
    pairs.report(state);
}

}  // namespace

BENCHMARK(BM_UploadEncoder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DownloadDecoder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    // Both sides under the same allocator settings: large chunks stay in the heap instead of being mapped anew.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
