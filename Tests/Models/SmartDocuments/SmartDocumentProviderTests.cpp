#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Provider = SmartDocument::Provider;

const Identifier macID = Identifier::fromBase64URLEncoded("bWFjLWRldmljZQ");

Provider read(std::string_view text) {
    return Provider::fromJSON(parse(text));
}

TEST(SmartDocumentProvider, CurrentFormsRoundTrip) {
    struct Case {
        Provider provider;
        std::string text;
        std::string sharingID, description;
    };
    const std::vector<Case> cases{
        {Provider::defaultProvider(), R"({"model":"openai:gpt-5-nano","type":"velmora"})", "velmora:openai:gpt-5-nano",
         "velmora-openai:gpt-5-nano"},
        {ClaudeModel(ClaudeFamily::Case::sonnet4p6), R"({"model":"sonnet-4.6","type":"claude"})", "claude:sonnet-4.6",
         "claude-sonnet-4.6"},
        {GeminiModel(GeminiFamily::Case::gemini3Flash), R"({"model":"gemini-3-flash-preview","type":"gemini"})",
         "gemini:gemini-3-flash-preview", "gemini-gemini-3-flash-preview"},
        {LMStudioModel("key"), R"({"model":"key","type":"lm_studio"})", "lmstudio:key", "lmstudio-key"},
        {LocalModel(LocalFamily::Case::qwen3_5__4B), R"({"model":"Qwen3.5-4B-MLX-4bit","type":"local"})",
         "local:Qwen3.5-4B-MLX-4bit", "local-Qwen3.5-4B-MLX-4bit"},
        {MistralModel(MistralFamily::Case::mistralSmall2), R"({"model":"mistral-small-2506","type":"mistral"})",
         "mistral:mistral-small-2506", "mistral-mistral-small-2506"},
        {OllamaModel("llama3"), R"({"model":"llama3","type":"ollama"})", "ollama:llama3", "ollama-llama3"},
        {OpenAIModel(OpenAIFamily::Case::gpt5Mini), R"({"model":"gpt-5-mini","type":"open_ai"})", "openai:gpt-5-mini",
         "openai-gpt-5-mini"},
        {PerplexityModel(PerplexityFamily::Case::sonar), R"({"model":"sonar","type":"perplexity"})", "perplexity:sonar",
         "perplexity-sonar"},
        {VelmoraModel::fromRawValue("claude:sonnet-4.6"), R"({"model":"claude:sonnet-4.6","type":"velmora"})",
         "velmora:claude:sonnet-4.6", "velmora-claude:sonnet-4.6"},
    };
    std::unordered_set<Provider> distinct;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.provider.toJSON().encode(), row.text);
        EXPECT_EQ(read(row.text), row.provider);
        EXPECT_EQ(row.provider.sharingID(), row.sharingID);
        EXPECT_EQ(row.provider.description(), row.description);
        EXPECT_EQ(Provider::kindFromRawValue(*row.provider.toJSON().stringValue("type")), row.provider.kind());
        distinct.insert(row.provider);
    }
    EXPECT_EQ(distinct.size(), cases.size());

    // A dated identifier reads as its model and is written under the listed identifier.
    EXPECT_EQ(read(R"({"type":"open_ai","model":"gpt-5-mini-2025-08-07"})").toJSON().encode(),
              R"({"model":"gpt-5-mini","type":"open_ai"})");
    EXPECT_EQ(Provider::defaultForSearch().toJSON().encode(), R"({"model":"perplexity:sonar","type":"velmora"})");
}

TEST(SmartDocumentProvider, LegacyAndUnknownForms) {
    EXPECT_EQ(read(R"({"openAI":{"_0":"gpt-4o"}})"), Provider(OpenAIModel(OpenAIFamily::Case::gpt4o)));
    EXPECT_EQ(read(R"({"openAI":{"model":"gpt-4o"}})"), Provider(OpenAIModel(OpenAIFamily::Case::gpt4o)));
    EXPECT_EQ(read(R"({"claude":{"_0":"haiku-3"},"openAI":{"model":"gpt-4o"}})"),
              Provider(ClaudeModel(ClaudeFamily::Case::haiku3)));
    EXPECT_EQ(read(R"({"velmora":{"_0":"gemini:gemini-2.5-pro"}})"),
              Provider(VelmoraModel(GeminiModel(GeminiFamily::Case::gemini2_5Pro))));
    EXPECT_EQ(read(R"({"type":"nonsense","local":{"model":"Qwen3-8B-4bit"}})"),
              Provider(LocalModel(LocalFamily::Case::qwen3_8B)));
    // A present legacy key that cannot be read fails the read; later keys are not tried.
    EXPECT_TRUE(thrownError<DecodingError>([] { read(R"({"claude":{"name":"x"},"openAI":{"model":"gpt-4o"}})"); }));
    EXPECT_TRUE(thrownError<DecodingError>([] { read(R"({"gemini":"gemini-2.5-pro"})"); }));

    // An unknown kind without legacy keys survives unchanged, "type" included.
    const std::string newer = R"({"endpoint":{"region":"eu"},"model":"x-1","type":"future_ai"})";
    Provider unknown = read(newer);
    EXPECT_EQ(unknown.kind(), Provider::Kind::unsupported);
    EXPECT_EQ(unknown.toJSON().encode(), newer);
    EXPECT_EQ(unknown.sharingID(), std::nullopt);
    EXPECT_FALSE(unknown.supportsToolCalling() || unknown.isStreamingProvider() || unknown.isReasoningProvider() ||
                 unknown.supportsSearch() || unknown.isLeastExpensive() || unknown.hasMaximumContextLimit() ||
                 unknown.supportsImageProcessing());
    EXPECT_EQ(unknown.providerWithHigherContextLimit(), std::nullopt);
    EXPECT_TRUE(unknown.description().starts_with("unsupported-"));
    EXPECT_EQ(read("{}").kind(), Provider::Kind::unsupported);

    // A known kind with a missing or mistyped payload fails; so does a value that is no object.
    for (const char* text : {R"({"type":"claude"})", R"({"type":"claude","model":3})",
                             R"({"type":"remote","provider":{"type":"local","model":"m"}})",
                             R"({"type":"remote","device_id":"bWFj","provider":"local"})", R"("velmora")", "[]"}) {
        EXPECT_TRUE(thrownError<DecodingError>([&] { read(text); })) << text;
    }
    EXPECT_TRUE(thrownError<Identifier::Error>(
        [] { read(R"({"type":"remote","device_id":"not base64!","provider":{"type":"local","model":"m"}})"); }));
}

TEST(SmartDocumentProvider, UnlistedModelsKeepTheirFamily) {
    Provider claude = read(R"({"type":"claude","model":"claude-9-ultra"})");
    EXPECT_EQ(claude.toJSON().encode(), R"({"model":"claude-9-ultra","type":"claude"})");
    EXPECT_TRUE(claude.supportsToolCalling());
    EXPECT_TRUE(claude.supportedImageUTTypes().empty());
    EXPECT_FALSE(claude.isStreamingProvider());
    EXPECT_EQ(claude.providerWithHigherContextLimit(), Provider(ClaudeModel(ClaudeFamily::Case::haiku3)));
    EXPECT_EQ(Provider(ClaudeModel(ClaudeFamily::Case::opus4)).providerWithHigherContextLimit(), std::nullopt);
}

TEST(SmartDocumentProvider, RemoteProvidersAnswerAsTheProviderTheyWrap) {
    Provider local = LocalModel(LocalFamily::Case::qwen3_5__9B);
    Provider twice = Provider::remote(macID, Provider::remote(Identifier::fromBase64URLEncoded("b3RoZXI"), local));
    EXPECT_EQ(
        twice.toJSON().encode(),
        R"({"device_id":"bWFjLWRldmljZQ","provider":{"model":"Qwen3.5-9B-4bit","type":"local"},"type":"remote"})");
    EXPECT_EQ(read(twice.toJSON().encode()), Provider::remote(macID, local));
    EXPECT_EQ(twice.kind(), Provider::Kind::remote);
    EXPECT_TRUE(twice.isRemote());
    EXPECT_FALSE(twice.isLocal());
    EXPECT_TRUE(local.isLocal());
    EXPECT_EQ(twice.sharingID(), std::nullopt);
    EXPECT_EQ(twice.unwrappedProvider(), local);
    EXPECT_EQ(twice.supportsToolCalling(), local.supportsToolCalling());
    EXPECT_EQ(twice.reasoningStartDelimiter(), "<think>\n");
    EXPECT_TRUE(twice.isReasoningProvider());
    EXPECT_FALSE(twice.isStreamingProvider());
    EXPECT_EQ(twice.description(), "remote-bWFjLWRldmljZQ-remote-b3RoZXI-local-Qwen3.5-9B-4bit");
    EXPECT_NE(Provider::remote(macID, local), Provider::remote(macID, Provider::defaultProvider()));
    EXPECT_FALSE(Provider::remote(macID, ClaudeModel(ClaudeFamily::Case::haiku3)).isClaudeProvider());
    EXPECT_TRUE(Provider(VelmoraModel::fromRawValue("claude:haiku-4.5")).isClaudeProvider());

    // A provider of an unlisted local model asks for the local model with more context, never a remote one.
    EXPECT_EQ(Provider::remote(macID, LocalModel::fromRawValue("tiny")).providerWithHigherContextLimit(),
              Provider(LocalModel(LocalFamily::Case::qwen3__1_7B)));
}

TEST(SmartDocumentProvider, CapabilitiesFollowTheTable) {
    struct Case {
        Provider provider;
        bool tools, images, streaming, reasoning, search, leastExpensive, maximumContext;
        std::optional<std::string> higher;
    };
    const std::vector<Case> cases{
        {GeminiModel::fromRawValue("gemini-1"), false, false, false, false, false, false, false,
         R"({"model":"gemini-3.1-pro-preview","type":"gemini"})"},
        {GeminiModel(GeminiFamily::Case::gemini2_5FlashLite), true, true, true, false, false, true, false,
         R"({"model":"gemini-3.1-pro-preview","type":"gemini"})"},
        {LMStudioModel("k", "K", {"tools"}), true, false, true, false, false, true, true, std::nullopt},
        {OllamaModel("o", {"vision"}), false, true, true, false, false, true, true, std::nullopt},
        {MistralModel(MistralFamily::Case::magistralMedium), true, false, true, true, false, false, true, std::nullopt},
        {MistralModel::fromRawValue("mistral-tiny"), false, false, false, false, false, false, false,
         R"({"model":"magistral-medium-2509","type":"mistral"})"},
        {OpenAIModel(OpenAIFamily::Case::o3), true, true, true, false, false, false, false,
         R"({"model":"gpt-5.4-nano","type":"open_ai"})"},
        {PerplexityModel::fromRawValue("sonar-x"), false, true, false, false, false, false, false,
         R"({"model":"sonar-pro","type":"perplexity"})"},
        {PerplexityModel(PerplexityFamily::Case::sonarReasoning), false, true, true, true, true, false, false,
         R"({"model":"sonar-pro","type":"perplexity"})"},
        {VelmoraModel::fromRawValue("perplexity:sonar"), false, true, true, false, true, true, false,
         R"({"model":"openai:gpt-5.4-nano","type":"velmora"})"},
        {VelmoraModel::fromRawValue("openai:gpt-5.4"), true, true, true, false, false, false, true, std::nullopt},
        {VelmoraModel::fromRawValue("openai:gpt-9"), false, false, false, false, false, false, false,
         R"({"model":"openai:gpt-5.4-nano","type":"velmora"})"},
        {LocalModel(LocalFamily::Case::gemma3_4B), false, true, false, false, false, false, true, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.provider.description());
        EXPECT_EQ(row.provider.supportsToolCalling(), row.tools);
        EXPECT_EQ(row.provider.supportsImageProcessing(), row.images);
        EXPECT_EQ(row.provider.isStreamingProvider(), row.streaming);
        EXPECT_EQ(row.provider.supportsStreaming(), row.streaming);
        EXPECT_EQ(row.provider.isReasoningProvider(), row.reasoning);
        EXPECT_EQ(row.provider.supportsSearch(), row.search);
        EXPECT_EQ(row.provider.isLeastExpensive(), row.leastExpensive);
        EXPECT_EQ(row.provider.hasMaximumContextLimit(), row.maximumContext);
        auto higher = row.provider.providerWithHigherContextLimit();
        EXPECT_EQ(higher ? std::optional(higher->toJSON().encode()) : std::nullopt, row.higher);
    }
}

TEST(SmartDocumentProvider, CheapestAndFallbackChoices) {
    const Provider local9B = LocalModel(LocalFamily::Case::qwen3_5__9B);
    const Provider gpt54 = OpenAIModel(OpenAIFamily::Case::gpt5p4);
    EXPECT_EQ(cheapestProvider({}), std::nullopt);
    EXPECT_EQ(cheapestProvider({local9B, gpt54}), gpt54);
    EXPECT_EQ(cheapestProvider({local9B}), local9B);
    const Provider sonar = PerplexityModel(PerplexityFamily::Case::sonar);
    const Provider haiku = ClaudeModel(ClaudeFamily::Case::haiku4p5);
    // Kind order puts Claude before Perplexity; both are least expensive.
    EXPECT_EQ(cheapestProvider({gpt54, sonar, haiku}), haiku);

    EXPECT_EQ(fallbackProvider({}), Provider::defaultProvider());
    const Provider ollama = OllamaModel("m");
    const Provider proxySonar = VelmoraModel::fromRawValue("perplexity:sonar");
    EXPECT_EQ(fallbackProvider({proxySonar, ollama}), ollama);
    const Provider proxyHaiku = VelmoraModel::fromRawValue("claude:haiku-4.5");
    const Provider proxyNano = VelmoraModel::fromRawValue("openai:gpt-5-nano");
    EXPECT_EQ(fallbackProvider({proxyHaiku, proxyNano}), proxyNano);
    EXPECT_EQ(fallbackProvider({proxyNano, VelmoraModel::fromRawValue("openai:gpt-5.4-nano")}),
              Provider(VelmoraModel::fromRawValue("openai:gpt-5.4-nano")));
    EXPECT_EQ(fallbackProvider({proxySonar, proxyHaiku}), proxySonar);
    EXPECT_EQ(fallbackProvider({VelmoraModel::fromRawValue("openai:o3")}), Provider::defaultProvider());
    // Among the others, the first with the maximum context limit wins over the first.
    const Provider gemini = GeminiModel(GeminiFamily::Case::gemini2_5Flash);
    EXPECT_EQ(fallbackProvider({gemini, proxyNano, gpt54}), gpt54);
    EXPECT_EQ(fallbackProvider({gemini, proxyNano}), gemini);
}

}  // namespace
}  // namespace quoril::Models
