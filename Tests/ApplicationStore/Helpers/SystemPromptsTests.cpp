#include "ApplicationStore/Helpers/SystemPrompts.hpp"

#include "Localization/Localization.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Provider = Models::SmartDocument::Provider;
using Local = Models::LocalFamily::Case;

class SystemPromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Localization::Localizations::shared();
        Localization::Localizations::setShared(std::make_shared<const Localization::Localizations>(
            std::map<std::string, Localization::Localizations::Table, std::less<>>{
                {"en",
                 {{"ai_assistant_default_instructions_%@", "full on %@"},
                  {"ai_assistant_local_default_instructions_%@", "short on %@"}}}}));
    }
    void TearDown() override { Localization::Localizations::setShared(previous_); }

    // The date text is the moment's seconds since the epoch, so each call shows its own moment.
    Formatter formatter = [] {
        Formatter formatter = Formatter::uncached();
        formatter.aiProviderDate = [](Date date) {
            return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count());
        };
        return formatter;
    }();

private:
    std::shared_ptr<const Localization::Localizations> previous_;
};

const Date midnight{std::chrono::seconds(1'797'465'600)};

TEST_F(SystemPromptsTest, InstructionsByProvider) {
    const Identifier mac = Identifier::fromBase64URLEncoded("bWFj");
    struct Case {
        Provider provider;
        std::string text;
    };
    const Case cases[] = {
        {Provider::defaultProvider(), "full on 1797465600"},
        {Models::LocalModel(Local::gemma3_4B), "short on 1797465600"},
        {Models::LocalModel(Local::qwen3_5MoE_35B), "full on 1797465600"},
        {Models::LocalModel(Local::foundationModel), "short on 1797465600"},
        {Models::LocalModel::unsupported("acme-7b"), "short on 1797465600"},
        {Provider::remote(mac, Models::LocalModel(Local::gemma3_4B)), "short on 1797465600"},
        {Provider::remote(mac, Models::LocalModel(Local::gptOSS)), "full on 1797465600"},
        {Provider::remote(mac, Provider::remote(mac, Models::LocalModel(Local::gemma3_1B))), "short on 1797465600"},
        {Provider::remote(mac, Models::OpenAIModel(Models::OpenAIFamily::Case::gpt5Nano)), "full on 1797465600"},
        {Provider::unsupported(JSON::dictionary({{"type", "x"}})), "full on 1797465600"},
    };
    for (const auto& [provider, text] : cases)
        EXPECT_EQ(SystemPrompts::defaultInstructions(provider, formatter, midnight), text) << provider.description();
    EXPECT_NE(
        SystemPrompts::defaultInstructions(Provider::defaultProvider(), formatter, midnight),
        SystemPrompts::defaultInstructions(Provider::defaultProvider(), formatter, midnight - std::chrono::seconds(1)));
}

TEST_F(SystemPromptsTest, ACustomPromptStandsEvenWhenEmpty) {
    EXPECT_EQ(SystemPrompts::assistantPrompt("", Provider::defaultProvider(), formatter), "");
    EXPECT_EQ(SystemPrompts::assistantPrompt("Be brief.", Provider::defaultProvider(), formatter), "Be brief.");
    EXPECT_EQ(SystemPrompts::assistantPrompt(std::nullopt, Provider::defaultProvider(), formatter).rfind("full on ", 0),
              0u);
}

}  // namespace
}  // namespace quoril::ApplicationStore
