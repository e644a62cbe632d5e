// Reading and re-writing 10,000 server forms of the signed-in account (5 devices and 3 e-mails each), against
// nlohmann-json parsing and dumping the same text.
#include "JSON/JSON.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Paired.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

std::string key(int seed) {
    std::string text;
    for (int i = 0; i < 43; ++i)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(seed * 31 + i * 7) % 64];
    return text;
}

// 22 characters: the text of a 16-byte identifier.
std::string identifier(int seed) {
    return key(seed * 13).substr(0, 22);
}

const std::string& document() {
    static const std::string text = [] {
        std::string out = "[";
        for (int account = 0; account < 10'000; ++account) {
            if (account) out += ',';
            out += R"({"id":")" + identifier(account) + R"(","activity_offset":)" + std::to_string(account * 17) +
                   R"(,"name":"Account )" + std::to_string(account) +
                   R"(","salt":"AAECAwQFBgcICQoLDA0ODw","share_code":"code)" + std::to_string(account) +
                   R"(","sealing_public_key":")" + key(account) + R"(","encrypted_sealing_private_key":")" +
                   key(account + 1) + key(account + 2) + R"(","signing_public_key":")" + key(account + 3) +
                   R"(","encrypted_signing_private_key":")" + key(account + 4) + key(account + 5) +
                   R"(","encrypted_metadata":")" + key(account + 6) + key(account + 7) +
                   R"(","metadata":{"version":1,"color":"teal.1","emoji":"x","features":["a","b"]},)"
                   R"("inserted_at":"2024-03-05T07:08:09.123456Z","emails":[)";
            for (int email = 0; email < 3; ++email) {
                if (email) out += ',';
                out += R"({"id":")" + identifier(account * 3 + email + 1) + R"(","email_address":"user)" +
                       std::to_string(email) + R"(@example.com"})";
            }
            out += R"(],"devices":[)";
            for (int device = 0; device < 5; ++device) {
                if (device) out += ',';
                out += R"({"id":")" + identifier(account * 5 + device + 2) + R"(","name":"Device )" +
                       std::to_string(device) + R"(","color":"light-blue.1","sealing_public_key":")" + key(device) +
                       R"(","signing_public_key":")" + key(device + 9) + R"(","icon_name":"laptop"})";
            }
            out += R"(],"generation":)" + std::to_string(account % 7) + R"(,"account_timeline_id":")" +
                   identifier(account + 3) + R"("})";
        }
        return out + "]";
    }();
    return text;
}

// Ours / nlohmann-json, both sides timed in turns ("wall", "cpu": median with the lowest and highest pair).
void CurrentAccounts_Paired(benchmark::State& state) {
    quoril::bench::runPaired(
        state,
        [] {
            quoril::JSON parsed = quoril::JSON::decode(document());
            quoril::JSON::Array written;
            written.reserve(parsed.arrayValue()->size());
            for (const quoril::JSON& object : *parsed.arrayValue())
                written.push_back(quoril::Models::RemoteCurrentAccount::fromWire(object).json());
            benchmark::DoNotOptimize(quoril::JSON::array(std::move(written)).encode());
        },
        [] { benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump()); });
}

void CurrentAccounts_ReadAndWrite_Ours(benchmark::State& state) {
    for (auto _ : state) {
        quoril::JSON parsed = quoril::JSON::decode(document());
        quoril::JSON::Array written;
        written.reserve(parsed.arrayValue()->size());
        for (const quoril::JSON& object : *parsed.arrayValue())
            written.push_back(quoril::Models::RemoteCurrentAccount::fromWire(object).json());
        benchmark::DoNotOptimize(quoril::JSON::array(std::move(written)).encode());
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}

void CurrentAccounts_ParseAndDump_Nlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump());
    state.SetBytesProcessed(state.iterations() * document().size());
}

// The record layer alone, on an already parsed document.
void CurrentAccounts_RecordsOnly_Ours(benchmark::State& state) {
    quoril::JSON parsed = quoril::JSON::decode(document());
    for (auto _ : state) {
        for (const quoril::JSON& object : *parsed.arrayValue())
            benchmark::DoNotOptimize(quoril::Models::RemoteCurrentAccount::fromWire(object).json());
    }
}

// Our JSON layer alone, to see where a difference comes from.
void CurrentAccounts_DecodeOnly_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::JSON::decode(document()));
}

void CurrentAccounts_EncodeOnly_Ours(benchmark::State& state) {
    quoril::JSON parsed = quoril::JSON::decode(document());
    for (auto _ : state) benchmark::DoNotOptimize(parsed.encode());
}

}  // namespace

BENCHMARK(CurrentAccounts_DecodeOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CurrentAccounts_EncodeOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CurrentAccounts_ReadAndWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CurrentAccounts_ParseAndDump_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(CurrentAccounts_RecordsOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(CurrentAccounts_Paired)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
