// Reading and re-writing 1,000 smart documents of 50 turns each (text to records and back to text) against
// nlohmann-json parsing and dumping the same texts.
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Paired.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::Models;

Identifier identifier(const std::string& text) {
    return Identifier(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A turn with an input, an answer that calls a tool with Gemini reasoning, the tool's result and a final answer.
SmartDocument::Turn turn(int document, int index) {
    const std::string prefix = std::to_string(document) + "-" + std::to_string(index);
    SmartDocument::ToolCall call("call-" + prefix,
                                 {"search_items", {{"query", JSON("quarterly report " + prefix)}, {"limit", JSON(20)}}},
                                 SmartDocument::ToolCall::Reasoning{"c2lnbmF0dXJlLW9mLXRoZS10aG91Z2h0"});
    SmartDocument::AssistantOutput calling{identifier("calling-" + prefix), "Let me look that up.",
                                           std::vector<SmartDocument::ToolCall>{call}, std::nullopt};
    SmartDocument::Tool result{
        "call-" + prefix,
        {{"items", JSON::array({JSON("Report Q1 " + prefix), JSON("Report Q2 " + prefix)})}, {"count", JSON(2)}}};
    SmartDocument::AssistantOutput answer{
        identifier("answer-" + prefix),
        "Here is what I found about the quarterly reports, with a short summary of each of them and the "
        "figures that changed the most since the last quarter (turn " +
            prefix + ").",
        std::nullopt, std::nullopt};
    return SmartDocument::Turn(
        identifier("turn-" + prefix), Date(std::chrono::seconds(1'700'000'000 + index)),
        SmartDocument::Provider(VelmoraModel::fromRawValue("gemini:gemini-2.5-pro")),
        SmartDocument::SystemPrompt::defaultPrompt(),
        SmartDocument::UserInput{SmartDocument::User::account(identifier("account")),
                                 "Find the quarterly reports and summarise them (" + prefix + ")"},
        {calling, result, answer});
}

const std::vector<std::string>& documents() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int document = 0; document < 1000; ++document) {
            SmartDocument value{"Conversation " + std::to_string(document), {}};
            for (int index = 0; index < 50; ++index) value.messages.emplace_back(turn(document, index));
            out.push_back(value.toJSON().encode());
        }
        return out;
    }();
    return texts;
}

std::int64_t totalBytes() {
    std::int64_t bytes = 0;
    for (const std::string& text : documents()) bytes += static_cast<std::int64_t>(text.size());
    return bytes;
}

// Ours / nlohmann-json, both sides timed in turns ("wall", "cpu": median with the lowest and highest pair).
void SmartDocumentDecodeEncode_Paired(benchmark::State& state) {
    quoril::bench::runPaired(
        state,
        [] {
            for (const std::string& text : documents())
                benchmark::DoNotOptimize(SmartDocument::fromJSON(JSON::decode(text)).toJSON().encode());
        },
        [] {
            for (const std::string& text : documents()) benchmark::DoNotOptimize(nlohmann::json::parse(text).dump());
        });
}

void SmartDocumentDecodeEncode_Ours(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : documents())
            benchmark::DoNotOptimize(SmartDocument::fromJSON(JSON::decode(text)).toJSON().encode());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

void SmartDocumentDecodeEncode_Nlohmann(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : documents()) benchmark::DoNotOptimize(nlohmann::json::parse(text).dump());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

// Our JSON value alone, without the records: how much of the difference is the JSON layer's.
void SmartDocumentJSONOnly_Ours(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& text : documents()) benchmark::DoNotOptimize(JSON::decode(text).encode());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

// The record layer alone, from and to our JSON value.
void SmartDocumentRecords_Ours(benchmark::State& state) {
    std::vector<JSON> values;
    for (const std::string& text : documents()) values.push_back(JSON::decode(text));
    for (auto _ : state)
        for (const JSON& value : values) benchmark::DoNotOptimize(SmartDocument::fromJSON(value).toJSON());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}

}  // namespace

BENCHMARK(SmartDocumentDecodeEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SmartDocumentDecodeEncode_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(SmartDocumentJSONOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SmartDocumentRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SmartDocumentDecodeEncode_Paired)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
