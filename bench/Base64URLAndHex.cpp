// Base64url and hex of 1 MiB against libsodium's encoders in the same run.
#include "Base64URL/Base64URL.hpp"
#include "Bytes/Bytes.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>

namespace {

constexpr std::size_t size = 1 << 20;
constexpr int urlSafe = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

const quoril::Data& input() {
    static const quoril::Data bytes = quoril::Bytes::random(size).rawValue();
    return bytes;
}

void Base64URLEncode_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::base64URLEncodedString(input()));
    state.SetBytesProcessed(state.iterations() * size);
}

void Base64URLEncode_Sodium(benchmark::State& state) {
    std::string text(sodium_base64_encoded_len(size, urlSafe), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(sodium_bin2base64(text.data(), text.size(), input().data(), size, urlSafe));
    state.SetBytesProcessed(state.iterations() * size);
}

void Base64URLDecode_Ours(benchmark::State& state) {
    std::string text = quoril::base64URLEncodedString(input());
    for (auto _ : state) benchmark::DoNotOptimize(quoril::base64URLDecoded(text));
    state.SetBytesProcessed(state.iterations() * size);
}

void Base64URLDecode_Sodium(benchmark::State& state) {
    std::string text = quoril::base64URLEncodedString(input());
    quoril::Data bytes(size);
    std::size_t length = 0;
    for (auto _ : state) {
        if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                              urlSafe) != 0)
            std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void HexEncode_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::hexEncodedString(input()));
    state.SetBytesProcessed(state.iterations() * size);
}

void HexEncode_Sodium(benchmark::State& state) {
    std::string text(size * 2 + 1, '\0');
    for (auto _ : state) benchmark::DoNotOptimize(sodium_bin2hex(text.data(), text.size(), input().data(), size));
    state.SetBytesProcessed(state.iterations() * size);
}

void HexDecode_Ours(benchmark::State& state) {
    std::string text = quoril::hexEncodedString(input());
    for (auto _ : state) benchmark::DoNotOptimize(quoril::Bytes::fromHexEncoded(text));
    state.SetBytesProcessed(state.iterations() * size);
}

void HexDecode_Sodium(benchmark::State& state) {
    std::string text = quoril::hexEncodedString(input());
    quoril::Data bytes(size);
    std::size_t length = 0;
    for (auto _ : state) {
        if (sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr) != 0)
            std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

}  // namespace

BENCHMARK(Base64URLEncode_Ours);
BENCHMARK(Base64URLEncode_Sodium);
BENCHMARK(Base64URLDecode_Ours);
BENCHMARK(Base64URLDecode_Sodium);
BENCHMARK(HexEncode_Ours);
BENCHMARK(HexEncode_Sodium);
BENCHMARK(HexDecode_Ours);
BENCHMARK(HexDecode_Sodium);

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
