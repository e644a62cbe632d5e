// One streamed chunk applied to a conversation of about 1 MB (the store does this for every chunk) beside one
// deep copy of the same document, the reference the applying step is held to (at most 1.5 times it). Run
// with repetitions: the two alternate in random order, and the report gives median and spread of each, the
// CPU time beside the wall time, and the load average of the machine.
#include "ApplicationStore/Helpers/StreamedTurnMerge.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::Models;

Identifier identifier(const std::string& text) {
    return Identifier(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// 200 turns of about 5 KB each: a question and a long answer.
SmartDocument conversation() {
    SmartDocument document{"Long conversation", {}};
    std::string paragraph;
    while (paragraph.size() < 4800) paragraph += "The quarterly figures moved in several directions at once. ";
    for (int index = 0; index < 200; ++index) {
        auto prefix = std::to_string(index);
        SmartDocument::AssistantOutput answer{identifier("answer-" + prefix), paragraph + prefix, std::nullopt,
                                              std::nullopt};
        document.messages.emplace_back(SmartDocument::Turn(
            identifier("turn-" + prefix), Date(std::chrono::seconds(1'700'000'000 + index)),
            SmartDocument::Provider::defaultProvider(), SmartDocument::SystemPrompt::defaultPrompt(),
            SmartDocument::UserInput{SmartDocument::User::account(identifier("account")), "Question " + prefix},
            {answer}, SmartDocument::TurnState::processing()));
    }
    return document;
}

const SmartDocument& document() {
    static const SmartDocument value = conversation();
    return value;
}

const Attachment& attachment() {
    static const Attachment value = [] {
        Attachment result{identifier("attachment"),
                          identifier("item"),
                          identifier("device"),
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          std::nullopt,
                          1,
                          Data(32, 1),
                          AttachmentMetadata(2, AttachmentMetadata::AttachmentType::Case::file, std::nullopt,
                                             std::nullopt, std::nullopt),
                          AttachmentEncryptedMetadata::conversation(document(), std::nullopt),
                          Attachment::UploadEncodingState::finished,
                          Date{},
                          Date{},
                          std::nullopt,
                          false,
                          std::nullopt,
                          std::nullopt,
                          1,
                          {}};
        return result;
    }();
    return value;
}

void ApplyingStreamedChunk(benchmark::State& state) {
    const auto& source = attachment();
    auto turnID = identifier("turn-199");
    auto outputID = identifier("streamed-output");
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplicationStore::applying(source, "a streamed chunk", turnID, outputID));
}

void DeepCopyOfTheDocument(benchmark::State& state) {
    const auto& source = document();
    for (auto _ : state) {
        SmartDocument copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

}  // namespace

BENCHMARK(ApplyingStreamedChunk)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(DeepCopyOfTheDocument)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
        benchmark::AddCustomContext("load_average", text);
    }
    benchmark::AddCustomContext("document_bytes",
                                std::to_string(attachment().encryptedMetadata.json().encode().size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
