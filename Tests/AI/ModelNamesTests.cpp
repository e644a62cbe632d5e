#include "AI/ModelNames.hpp"

#include "Identifier/Identifier.hpp"
#include "Localization/Localization.hpp"

#include <gtest/gtest.h>

namespace quoril::AI {
namespace {

using Models::ClaudeFamily;
using Models::GeminiFamily;
using Models::LocalFamily;
using Models::MistralFamily;
using Models::OpenAIFamily;
using Models::PerplexityFamily;
using Provider = Models::SmartDocument::Provider;

TEST(ModelNames, ProvidersAreNamedByTheirModel) {
    auto device = Identifier::fromBase64URLEncoded("AAAA");
    struct Case {
        Provider provider;
        std::string expected;
    };
    std::vector<Case> cases{
        {Models::OpenAIModel(OpenAIFamily::Case::gpt5), "GPT-5"},
        {Models::OpenAIModel::unsupported("gpt-9-turbo"), "gpt-9-turbo"},
        {Models::ClaudeModel(ClaudeFamily::Case::sonnet4p5), "Claude Sonnet 4.5"},
        {Models::GeminiModel(GeminiFamily::Case::gemini2_5Pro), "Gemini 2.5 Pro"},
        {Models::MistralModel(MistralFamily::Case::magistralMedium), "Magistral Medium"},
        {Models::PerplexityModel(PerplexityFamily::Case::sonarPro), "Sonar Pro"},
        {Models::LocalModel(LocalFamily::Case::qwen3__1_7B), "Qwen 3 1.7B"},
        {Provider::remote(device, Provider::remote(device, Models::LocalModel(LocalFamily::Case::qwen3_8B))),
         "Qwen 3 8B"},
        {Models::VelmoraModel(Models::PerplexityModel(PerplexityFamily::Case::sonarPro)), "Sonar Pro"},
        {Models::VelmoraModel::unsupported("acme:x1"), "acme:x1"},
        {Models::OllamaModel("llama3:8b"), Models::OllamaModel("llama3:8b").displayName()},
        {Models::LMStudioModel("key", "Shown Name", {}), "Shown Name"},
        {Provider::unsupported(JSON::dictionary({{"type", "future"}})), "Unsupported Model"},
    };
    for (const auto& [provider, expected] : cases) {
        EXPECT_EQ(modelLocalizedName(provider), expected) << provider.description();
    }
}

template <typename Model, typename Case>
void expectEveryNamedModelHasAnEnglishName(int count) {
    for (int index = 0; index < count; ++index) {
        Model model(static_cast<Case>(index));
        auto key = localizationKey(model);
        ASSERT_FALSE(key.empty()) << model.rawValue();
        EXPECT_NE(Localization::localized(key), key) << key;
    }
}

TEST(ModelNames, EveryNamedModelHasAKeyWithAnEnglishText) {
    expectEveryNamedModelHasAnEnglishName<Models::OpenAIModel, OpenAIFamily::Case>(15);
    expectEveryNamedModelHasAnEnglishName<Models::ClaudeModel, ClaudeFamily::Case>(12);
    expectEveryNamedModelHasAnEnglishName<Models::GeminiModel, GeminiFamily::Case>(7);
    expectEveryNamedModelHasAnEnglishName<Models::MistralModel, MistralFamily::Case>(4);
    expectEveryNamedModelHasAnEnglishName<Models::PerplexityModel, PerplexityFamily::Case>(4);
    expectEveryNamedModelHasAnEnglishName<Models::LocalModel, LocalFamily::Case>(22);
}

}  // namespace
}  // namespace quoril::AI
