// Reading and re-writing 10,000 server forms of attachments (each with a file descriptor, sealed metadata and
// two links, its plain metadata read as a document), against nlohmann-json parsing and dumping the same text.
#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Paired.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

std::string key(int seed, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(seed * 31 + i * 7) % 64];
    return text;
}

// 22 characters: the text of a 16-byte identifier.
std::string identifier(int seed) {
    return key(seed * 13, 22);
}

const std::string& document() {
    static const std::string text = [] {
        std::string out = "[";
        for (int index = 0; index < 10'000; ++index) {
            if (index) out += ',';
            std::string id = identifier(index);
            out += R"({"id":")" + id + R"(","item_id":")" + identifier(index + 1) + R"(","created_by_device_id":")" +
                   identifier(index + 2) + R"(","created_by_account_id":")" + identifier(index + 3) +
                   R"(","generation":)" + std::to_string(index % 9) + R"(,"encrypted_key":")" + key(index, 96) +
                   R"(","metadata":{"version":2,"type":"image","blur_hash":"LEHV6nWB2yk8pyo0adR*.7kCMdnj",)"
                   R"("dimensions":{"width":1920,"height":1080},"file_extension":"jpg"},"encrypted_metadata":")" +
                   key(index + 5, 220) +
                   R"(","inserted_at":"2024-03-05T07:08:09.123456Z",)"
                   R"("updated_at":"2024-03-06T07:08:09.654321Z","links":[)";
            for (int link = 0; link < 2; ++link) {
                if (link) out += ',';
                out += R"({"type":"attachment","item_id":")" + identifier(index + 7 + link) + R"(","attachment_id":")" +
                       identifier(index + 9 + link) + R"("})";
            }
            out += R"(],"file":{"attachment_id":")" + id + R"(","mime":"image/jpeg","size":)" +
                   std::to_string(100'000 + index) +
                   R"(,"state":"complete","chunk_count":2,)"
                   R"("max_chunk_byte_size":65536,"stream_header":")" +
                   key(index + 11, 32) + R"(","updated_at":"2024-03-06T07:08:09.654321Z"}})";
        }
        return out + "]";
    }();
    return text;
}

quoril::JSON readAndWrite(const quoril::JSON& object) {
    quoril::Models::RemoteAttachment attachment = quoril::Models::RemoteAttachment::fromWire(object);
    quoril::Models::AttachmentMetadata metadata(attachment.metadata);
    attachment.metadata = metadata.json();
    return attachment.json();
}

// Ours / nlohmann-json, both sides timed in turns ("wall", "cpu": median with the lowest and highest pair).
void Attachments_Paired(benchmark::State& state) {
    quoril::bench::runPaired(
        state,
        [] {
            quoril::JSON parsed = quoril::JSON::decode(document());
            quoril::JSON::Array written;
            written.reserve(parsed.arrayValue()->size());
            for (const quoril::JSON& object : *parsed.arrayValue()) written.push_back(readAndWrite(object));
            benchmark::DoNotOptimize(quoril::JSON::array(std::move(written)).encode());
        },
        [] { benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump()); });
}

void Attachments_ReadAndWrite_Ours(benchmark::State& state) {
    for (auto _ : state) {
        quoril::JSON parsed = quoril::JSON::decode(document());
        quoril::JSON::Array written;
        written.reserve(parsed.arrayValue()->size());
        for (const quoril::JSON& object : *parsed.arrayValue()) written.push_back(readAndWrite(object));
        benchmark::DoNotOptimize(quoril::JSON::array(std::move(written)).encode());
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}

void Attachments_ParseAndDump_Nlohmann(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document()).dump());
    state.SetBytesProcessed(state.iterations() * document().size());
}

// The record layer alone, on an already parsed document.
void Attachments_RecordsOnly_Ours(benchmark::State& state) {
    quoril::JSON parsed = quoril::JSON::decode(document());
    for (auto _ : state)
        for (const quoril::JSON& object : *parsed.arrayValue()) benchmark::DoNotOptimize(readAndWrite(object));
}

// Our JSON layer alone, to see where a difference comes from.
void Attachments_DecodeOnly_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quoril::JSON::decode(document()));
}

void Attachments_EncodeOnly_Ours(benchmark::State& state) {
    quoril::JSON parsed = quoril::JSON::decode(document());
    for (auto _ : state) benchmark::DoNotOptimize(parsed.encode());
}

}  // namespace

BENCHMARK(Attachments_DecodeOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Attachments_EncodeOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Attachments_ReadAndWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Attachments_ParseAndDump_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(Attachments_RecordsOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Attachments_Paired)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
