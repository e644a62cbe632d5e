#include "Base64URL/Base64URL.hpp"
#include "Models/ModelTestSupport.hpp"
#include "Models/SmartDocuments/SmartDocumentModelCatalogue.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;

std::vector<std::string> identifiersOf(const auto& models) {
    std::vector<std::string> identifiers;
    for (const auto& model : models) identifiers.emplace_back(model.rawValue());
    return identifiers;
}

std::vector<std::string> imageIdentifiers(const std::vector<UTType>& types) {
    std::vector<std::string> identifiers;
    for (const auto& type : types) identifiers.push_back(type.identifier());
    return identifiers;
}

const std::vector<std::string> fourImageTypes{"public.jpeg", "public.png", "org.webmproject.webp",
                                              "com.compuserve.gif"};

std::string base64URLOf(std::string_view text) {
    return base64URLEncodedString(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The catalogue's cloud tables as written down for the product: identifier, second identifier, and the
// marked facts (L least expensive, C maximum context, S reasoning summaries, I images, R reasoning).
struct CloudRow {
    const char* identifier;
    const char* alsoReadAs;
    const char* facts;
};

template <typename Model>
void expectCloudTable(const std::vector<CloudRow>& table) {
    for (const CloudRow& row : table) {
        SCOPED_TRACE(row.identifier);
        const std::string facts = row.facts;
        Model model = Model::fromRawValue(row.identifier);
        ASSERT_TRUE(model.isNamed());
        EXPECT_EQ(model.rawValue(), row.identifier);
        EXPECT_EQ(model.toJSON().encode(), "\"" + std::string(row.identifier) + "\"");
        if (*row.alsoReadAs) {
            EXPECT_EQ(Model::fromRawValue(row.alsoReadAs), model);
        }
        EXPECT_EQ(model.isLeastExpensive(), facts.find('L') != std::string::npos);
        EXPECT_EQ(model.hasMaximumContextLimit(), facts.find('C') != std::string::npos);
        EXPECT_EQ(model.isReasoning(), facts.find('R') != std::string::npos);
        EXPECT_TRUE(model.supportsStreaming());
        if constexpr (std::same_as<Model, OpenAIModel>) {
            EXPECT_EQ(model.supportsReasoningSummaries(), facts.find('S') != std::string::npos);
            EXPECT_TRUE(model.supportsResponsesAPI());
        }
    }
}

TEST(SmartDocumentModelCatalogue, CloudFamiliesMatchTheirTables) {
    expectCloudTable<OpenAIModel>({
        {"gpt-4o", "gpt4o", ""},
        {"gpt-4o-mini", "gpt4o-mini", ""},
        {"gpt-4.1", "", "C"},
        {"gpt-4.1-nano", "", "C"},
        {"gpt-4.1-mini", "", "C"},
        {"gpt-5", "gpt-5-2025-08-07", "CS"},
        {"gpt-5-mini", "gpt-5-mini-2025-08-07", "CS"},
        {"gpt-5-nano", "gpt-5-nano-2025-08-07", "CLS"},
        {"gpt-5.1", "", "CS"},
        {"gpt-5.4-mini", "gpt-5.4-mini-2026-03-17", "CS"},
        {"gpt-5.4-nano", "gpt-5.4-nano-2026-03-17", "CLS"},
        {"gpt-5.4", "gpt-5.4-2026-03-05", "CS"},
        {"gpt-5.2", "gpt-5.2-2025-12-11", "CS"},
        {"o3", "", "S"},
        {"o4-mini", "", "S"},
    });
    expectCloudTable<ClaudeModel>({
        {"haiku-3", "", "LC"},
        {"haiku-3.5", "", "LC"},
        {"haiku-4.5", "", "LC"},
        {"opus-4", "", "C"},
        {"opus-4.1", "", "C"},
        {"opus-4.5", "", "C"},
        {"opus-4.6", "", "C"},
        {"sonnet-3.5", "", "C"},
        {"sonnet-3.7", "", "C"},
        {"sonnet-4", "", "C"},
        {"sonnet-4.5", "", "C"},
        {"sonnet-4.6", "", "C"},
    });
    expectCloudTable<GeminiModel>({
        {"gemini-2.5-flash-lite", "gemini-2.5-flash-lite-preview-06-17", "L"},
        {"gemini-2.5-flash", "", ""},
        {"gemini-2.5-pro", "", "C"},
        {"gemini-3-flash-preview", "", "C"},
        {"gemini-3-pro-preview", "", "C"},
        {"gemini-3.1-flash-lite", "gemini-3.1-flash-lite-preview", "L"},
        {"gemini-3.1-pro-preview", "", "C"},
    });
    expectCloudTable<MistralModel>({
        {"mistral-small-2506", "", "L"},
        {"mistral-medium-2508", "mistral-medium-2505", "C"},
        {"mistral-large-2512", "", "C"},
        {"magistral-medium-2509", "magistral-medium-2506", "CR"},
    });
    expectCloudTable<PerplexityModel>({
        {"sonar", "", "L"},
        {"sonar-pro", "", "C"},
        {"sonar-reasoning", "", "R"},
        {"sonar-reasoning-pro", "", "R"},
    });

    EXPECT_EQ(identifiersOf(OpenAIModel::supportedCases()),
              (std::vector<std::string>{"gpt-5.4", "gpt-5.4-mini", "gpt-5.4-nano", "gpt-5-nano"}));
    EXPECT_EQ(identifiersOf(ClaudeModel::supportedCases()),
              (std::vector<std::string>{"haiku-4.5", "sonnet-4.6", "opus-4.6"}));
    EXPECT_EQ(identifiersOf(GeminiModel::supportedCases()),
              (std::vector<std::string>{"gemini-3.1-flash-lite", "gemini-3-flash-preview", "gemini-3.1-pro-preview"}));
    EXPECT_EQ(identifiersOf(MistralModel::supportedCases()),
              (std::vector<std::string>{"mistral-small-2506", "mistral-medium-2508", "mistral-large-2512",
                                        "magistral-medium-2509"}));
    EXPECT_EQ(identifiersOf(PerplexityModel::supportedCases()),
              (std::vector<std::string>{"sonar", "sonar-pro", "sonar-reasoning-pro"}));
    EXPECT_EQ(OpenAIModel::modelWithMaximumContextLimit().rawValue(), "gpt-5.4-nano");
    EXPECT_EQ(GeminiModel::modelWithMaximumContextLimit().rawValue(), "gemini-3.1-pro-preview");
    EXPECT_EQ(MistralModel::modelWithMaximumContextLimit().rawValue(), "magistral-medium-2509");
    EXPECT_EQ(PerplexityModel::modelWithMaximumContextLimit().rawValue(), "sonar-pro");

    // Image types: the four for the named models; Mistral lists PNG first and only for its vision models;
    // Perplexity accepts images for every model, an unlisted one too.
    EXPECT_EQ(imageIdentifiers(OpenAIModel::fromRawValue("o3").supportedImageUTTypes()), fourImageTypes);
    EXPECT_EQ(imageIdentifiers(MistralModel::fromRawValue("mistral-large-2512").supportedImageUTTypes()),
              (std::vector<std::string>{"public.png", "public.jpeg", "org.webmproject.webp", "com.compuserve.gif"}));
    EXPECT_TRUE(MistralModel::fromRawValue("magistral-medium-2509").supportedImageUTTypes().empty());
    EXPECT_EQ(imageIdentifiers(PerplexityModel::fromRawValue("sonar-huge").supportedImageUTTypes()), fourImageTypes);
    EXPECT_EQ(MistralModel::fromRawValue("magistral-medium-2509").reasoningStartDelimiter(), "<think>\n");
    EXPECT_EQ(PerplexityModel::fromRawValue("sonar-reasoning").reasoningEndDelimiter(), "</think>\n");
}

TEST(SmartDocumentModelCatalogue, UnlistedIdentifiersAreKeptAndHaveNoFacts) {
    EXPECT_EQ(OpenAIModel::fromRawValue("gpt-5.4-2026-03-05").rawValue(), "gpt-5.4");
    EXPECT_EQ(OpenAIModel::fromRawValue("gpt-5.4-2026-03-05"), OpenAIModel(OpenAIFamily::Case::gpt5p4));
    EXPECT_EQ(MistralModel::fromRawValue("mistral-medium-2505").toJSON().encode(), R"("mistral-medium-2508")");

    OpenAIModel differentCase = OpenAIModel::fromRawValue("GPT-5.4");
    EXPECT_FALSE(differentCase.isNamed());
    EXPECT_EQ(differentCase.rawValue(), "GPT-5.4");
    EXPECT_FALSE(differentCase.supportsStreaming());
    EXPECT_FALSE(differentCase.supportsResponsesAPI());
    EXPECT_FALSE(differentCase.hasMaximumContextLimit());
    EXPECT_TRUE(differentCase.supportedImageUTTypes().empty());
    EXPECT_EQ(OpenAIModel::fromJSON(JSON("GPT-5.4")), differentCase);
    EXPECT_EQ(OpenAIModel::unsupported("x"), OpenAIModel::fromRawValue("x"));

    EXPECT_EQ(OpenAIModel::supportedModel("gpt-4o"), OpenAIModel(OpenAIFamily::Case::gpt4o));
    EXPECT_EQ(OpenAIModel::supportedModel("gpt-4o-2099"), std::nullopt);
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { OpenAIModel::fromJSON(JSON(4)); }),
                                DecodingError::Case::typeMismatch));
    EXPECT_TRUE(thrownError<DecodingError>([] { VelmoraModel::fromJSON(JSON::array()); }));
    EXPECT_FALSE(ClaudeModel::fromRawValue("haiku-9").hasMaximumContextLimit());
}

TEST(SmartDocumentModelCatalogue, LocalModelsMatchTheirTable) {
    // Identifier, second identifier, list (S offered, D deprecated, F the system's model), tools, images,
    // delimiters (T brackets, K angle), least expensive, GiB of memory, bytes on disk.
    struct Row {
        const char* identifier;
        const char* alsoReadAs;
        char list;
        bool tools, images;
        char delimiters;
        bool leastExpensive;
        std::int64_t memory, disk;
    };
    const std::vector<Row> table{
        {"Devstral-Small-2-24B-Instruct-2512-4bit", "", 'S', true, true, 'T', false, 20, 14120976496},
        {"foundation-model", "", 'F', false, false, ' ', true, 0, 0},
        {"gemma-3-1b-it-qat-4bit", "", 'D', false, false, ' ', true, 5, 771863021},
        {"gemma-3-4b-it-qat-4bit", "", 'D', false, true, ' ', false, 11, 3034685868},
        {"gemma-3-12b-it-qat-4bit", "", 'D', false, true, ' ', false, 15, 8068027339},
        {"gemma-4-12B-it-4bit", "gemma-4-12b-it-4bit", 'S', true, true, ' ', false, 15, 6773372848},
        {"gpt-oss-20b-MLX-8bit", "gpt-oss-20b-mlx-8bit", 'S', true, false, ' ', false, 35, 22256530515},
        {"LFM2-8B-A1B-4bit", "lfm2-8b-a1b-4bit", 'S', true, false, ' ', false, 11, 5218841060},
        {"Ministral-3-14B-Instruct-2512-6bit", "", 'S', true, true, 'T', false, 18, 11843894772},
        {"NVIDIA-Nemotron-3-Nano-30B-A3B-4bit", "", 'S', true, false, 'K', false, 24, 17792685248},
        {"Qwen3-1.7B-4bit", "", 'D', true, false, 'K', true, 5, 984015687},
        {"Qwen3-4B-4bit", "", 'D', true, false, 'K', false, 11, 2278972183},
        {"Qwen3-8B-4bit", "", 'D', true, false, 'K', false, 11, 4623784971},
        {"Qwen3-VL-2B-Instruct-4bit", "qwen3-vl-2b-instruct-4bit", 'D', true, true, ' ', true, 7, 1798023774},
        {"Qwen3-VL-2B-Thinking-4bit", "qwen3-vl-2b-thinking-4bit", 'D', true, true, 'K', true, 7, 1798023590},
        {"Qwen3-VL-4B-Instruct-4bit", "qwen3-vl-4b-instruct-4bit", 'D', true, true, ' ', false, 11, 3109732071},
        {"Qwen3-VL-4B-Thinking-4bit", "qwen3-vl-4b-thinking-4bit", 'D', true, true, 'K', false, 11, 3109732125},
        {"Qwen3.5-2B-6bit", "", 'S', true, true, ' ', true, 5, 2219401217},
        {"Qwen3.5-4B-MLX-4bit", "", 'S', true, true, 'K', false, 11, 3061132920},
        {"Qwen3.5-9B-4bit", "", 'S', true, true, 'K', false, 11, 5977073303},
        {"Qwen3.5-27B-4bit", "", 'S', true, true, 'K', false, 24, 16081494361},
        {"Qwen3.5-35B-A3B-4bit", "", 'S', true, true, 'K', false, 28, 20418624545},
    };
    std::vector<std::string> offered, deprecated;
    for (const Row& row : table) {
        SCOPED_TRACE(row.identifier);
        LocalModel model = LocalModel::fromRawValue(row.identifier);
        ASSERT_TRUE(model.isNamed());
        EXPECT_EQ(model.id(), row.identifier);
        if (*row.alsoReadAs) {
            EXPECT_EQ(LocalModel::fromRawValue(row.alsoReadAs).rawValue(), row.identifier);
        }
        EXPECT_EQ(model.supportsToolCalling(), row.tools);
        const std::vector<std::string> threeImageTypes{"public.jpeg", "public.png", "org.webmproject.webp"};
        EXPECT_EQ(imageIdentifiers(model.supportedImageUTTypes()),
                  row.images ? threeImageTypes : std::vector<std::string>{});
        const std::optional<std::string_view> start =
            row.delimiters == 'T'   ? std::optional<std::string_view>("[THINK]\n")
            : row.delimiters == 'K' ? std::optional<std::string_view>("<think>\n")
                                    : std::nullopt;
        const std::optional<std::string_view> end =
            row.delimiters == 'T'   ? std::optional<std::string_view>("[/THINK]\n")
            : row.delimiters == 'K' ? std::optional<std::string_view>("</think>\n")
                                    : std::nullopt;
        EXPECT_EQ(model.reasoningStartDelimiter(), start);
        EXPECT_EQ(model.reasoningEndDelimiter(), end);
        EXPECT_EQ(model.isReasoning(), start.has_value());
        EXPECT_EQ(model.isLeastExpensive(), row.leastExpensive);
        EXPECT_TRUE(model.hasMaximumContextLimit());
        EXPECT_EQ(model.requiredMemory(), row.memory * 1073741824);
        EXPECT_EQ(model.byteSizeOnDisk(), row.disk);
        EXPECT_EQ(model.requiredAvailableBytesOnDisk(), 2 * row.disk);
        if (row.list == 'S') offered.push_back(row.identifier);
        if (row.list == 'D') deprecated.push_back(row.identifier);
    }
    EXPECT_EQ(identifiersOf(LocalModel::supportedCases(false)), offered);
    offered.push_back("foundation-model");
    EXPECT_EQ(identifiersOf(LocalModel::supportedCases(true)), offered);
    EXPECT_EQ(identifiersOf(LocalModel::supportedCases()).size(), 11u);
    EXPECT_EQ(identifiersOf(LocalModel::deprecatedCases()), deprecated);

    LocalModel unlisted = LocalModel::fromRawValue("qwen3.5-9b-4bit");
    EXPECT_FALSE(unlisted.isNamed());
    EXPECT_EQ(unlisted.requiredMemory(), 9223372036854775806);
    EXPECT_EQ(unlisted.byteSizeOnDisk(), 0);
    EXPECT_EQ(unlisted.requiredAvailableBytesOnDisk(), 0);
    EXPECT_FALSE(unlisted.supportsToolCalling() || unlisted.isReasoning() || unlisted.isLeastExpensive() ||
                 unlisted.hasMaximumContextLimit());
}

TEST(SmartDocumentModelCatalogue, ProxyModelsCarryAFamilyPrefix) {
    EXPECT_EQ(identifiersOf(VelmoraModel::supportedCases()),
              (std::vector<std::string>{
                  "openai:gpt-5.4", "openai:gpt-5.4-mini", "openai:gpt-5.4-nano", "openai:gpt-5-nano",
                  "claude:haiku-4.5", "claude:sonnet-4.6", "claude:opus-4.6", "perplexity:sonar",
                  "perplexity:sonar-pro", "perplexity:sonar-reasoning-pro", "gemini:gemini-3.1-flash-lite",
                  "gemini:gemini-3-flash-preview", "gemini:gemini-3.1-pro-preview", "mistral:mistral-small-2506",
                  "mistral:mistral-medium-2508", "mistral:mistral-large-2512", "mistral:magistral-medium-2509"}));

    VelmoraModel dated = VelmoraModel::fromRawValue("openai:gpt-5-2025-08-07");
    EXPECT_EQ(dated.modelCase(), VelmoraModel::Case::openAI);
    EXPECT_EQ(dated.rawValue(), "openai:gpt-5");
    EXPECT_EQ(dated.toJSON().encode(), R"("openai:gpt-5")");

    for (const char* text : {"openai:gpt-9", "claude:", "anthropic:haiku-4.5", "gpt-5", ""}) {
        VelmoraModel model = VelmoraModel::fromRawValue(text);
        EXPECT_EQ(model.modelCase(), VelmoraModel::Case::unsupported) << text;
        EXPECT_EQ(model.rawValue(), text);
        EXPECT_FALSE(model.supportsToolCalling() || model.supportsStreaming() || model.supportsSearch() ||
                     model.isLeastExpensive() || model.hasMaximumContextLimit() || model.supportsImageProcessing());
    }

    struct Case {
        const char* identifier;
        bool tools, search, streaming, leastExpensive, maximumContext, reasoning;
    };
    for (const Case& row : std::vector<Case>{
             {"claude:haiku-4.5", true, false, true, true, true, false},
             {"openai:o3", true, false, true, false, false, false},
             {"gemini:gemini-2.5-flash", true, false, true, false, false, false},
             {"mistral:magistral-medium-2509", true, false, true, false, true, true},
             {"perplexity:sonar", false, true, true, true, false, false},
             {"perplexity:sonar-reasoning-pro", false, true, true, false, false, true},
         }) {
        VelmoraModel model = VelmoraModel::fromRawValue(row.identifier);
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(model.rawValue(), row.identifier);
        EXPECT_EQ(model.supportsToolCalling(), row.tools);
        EXPECT_EQ(model.supportsSearch(), row.search);
        EXPECT_EQ(model.supportsStreaming(), row.streaming);
        EXPECT_EQ(model.isLeastExpensive(), row.leastExpensive);
        EXPECT_EQ(model.hasMaximumContextLimit(), row.maximumContext);
        EXPECT_EQ(model.isReasoning(), row.reasoning);
    }
    EXPECT_EQ(VelmoraModel::modelWithMaximumContextLimit().rawValue(), "openai:gpt-5.4-nano");
}

TEST(SmartDocumentModelCatalogue, OllamaIdentifiersCarrySortedCapabilities) {
    OllamaModel model("llava:13b", {"vision", "tools"});
    const std::string expected = "llava:13b~" + base64URLOf(R"(["tools","vision"])");
    EXPECT_EQ(model.id(), expected);
    EXPECT_EQ(model.toJSON().encode(), "\"" + expected + "\"");
    OllamaModel read = OllamaModel::fromRawValue(expected);
    EXPECT_EQ(read.name(), "llava:13b");
    EXPECT_EQ(read.capabilities(), (std::vector<std::string>{"tools", "vision"}));
    EXPECT_EQ(read, model);
    EXPECT_TRUE(read.supportsToolCalling());
    EXPECT_EQ(imageIdentifiers(read.supportedImageUTTypes()), fourImageTypes);
    EXPECT_EQ(OllamaModel("plain").id(), "plain");

    // The capabilities' text escapes "/" as the shared encoder does.
    EXPECT_EQ(OllamaModel("m", {"a/b"}).id(), "m~" + base64URLOf(R"(["a\/b"])"));

    // Metadata that does not decode leaves the name before the last "~" and no capabilities.
    for (const std::string& text : {std::string("name~!!!"), "name~" + base64URLOf(R"({"a":1})"),
                                    "name~" + base64URLOf(R"(["tools",3])"), std::string("name~")}) {
        OllamaModel broken = OllamaModel::fromRawValue(text);
        EXPECT_EQ(broken.name(), "name") << text;
        EXPECT_TRUE(broken.capabilities().empty()) << text;
    }
    EXPECT_EQ(OllamaModel::fromRawValue("a~b~" + base64URLOf(R"(["vision"])")).name(), "a~b");

    struct CloudCase {
        const char* name;
        bool cloud;
        const char* displayName;
    };
    for (const CloudCase& row : std::vector<CloudCase>{
             {"gpt-oss:120b-cloud", true, "Gpt-oss 120b"},
             {"qwen3-coder:480b", false, "Qwen3-coder 480b"},
             {"deepseek:cloud", true, "Deepseek"},
             {"mistral", false, "Mistral"},
             {"kimi-k2:cloudy-1", true, "Kimi-k2y-1"},
             {"LLAMA3 INSTRUCT", false, "Llama3 Instruct"},
         }) {
        OllamaModel cloud(row.name);
        EXPECT_EQ(cloud.isCloud(), row.cloud) << row.name;
        EXPECT_EQ(cloud.displayName(), row.displayName) << row.name;
    }
    // The text after the last ":" lacks "cloud" but the text after the last "-" holds it.
    EXPECT_TRUE(OllamaModel("a-cloudy:b").isCloud());
    EXPECT_FALSE(OllamaModel("cloud").isCloud());
}

TEST(SmartDocumentModelCatalogue, LMStudioIdentifiersCarryTheirMetadata) {
    LMStudioModel plain("qwen/qwen3-8b");
    EXPECT_EQ(plain.displayName(), "qwen/qwen3-8b");
    EXPECT_EQ(plain.id(), "qwen/qwen3-8b");

    LMStudioModel named("qwen/qwen3-8b", "Qwen 3", {});
    const std::string expected = "qwen/qwen3-8b~" + base64URLOf(R"({"capabilities":[],"displayName":"Qwen 3"})");
    EXPECT_EQ(named.id(), expected);
    EXPECT_EQ(LMStudioModel::fromRawValue(expected).displayName(), "Qwen 3");
    EXPECT_EQ(LMStudioModel::fromRawValue(expected), named);

    LMStudioModel capable("k", "K", {"vision", "tools"});
    LMStudioModel read = LMStudioModel::fromRawValue(capable.id());
    EXPECT_EQ(read.capabilities(), (std::vector<std::string>{"tools", "vision"}));
    EXPECT_TRUE(read.supportsToolCalling());
    EXPECT_TRUE(read.supportsImageProcessing());

    // Metadata without both keys, or not base64url, gives the key as display name.
    for (const std::string& text :
         {"k~" + base64URLOf(R"({"displayName":"K"})"), std::string("k~%%"), "k~" + base64URLOf("[]")}) {
        LMStudioModel broken = LMStudioModel::fromRawValue(text);
        EXPECT_EQ(broken.key(), "k") << text;
        EXPECT_EQ(broken.displayName(), "k") << text;
        EXPECT_TRUE(broken.capabilities().empty()) << text;
    }
}

}  // namespace
}  // namespace quoril::Models
