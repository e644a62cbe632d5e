#include "ApplicationStore/Helpers/Presentation.hpp"
#include "ApplicationStore/Helpers/UserEmoji.hpp"
#include "ApplicationStore/Helpers/ValueHelpers.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "Authentication/AuthenticationRecords.hpp"
#include "Models/Accounts/AccountMetadata.hpp"

#include <set>

namespace quoril::ApplicationStore {
namespace {

using Models::AccountColor;
using Models::IntegrationType;
using Provider = Models::SmartDocument::Provider;
using Testing::identifier;

class PresentationTest : public Testing::ShippedAndGermanTexts {};

TEST(ValueHelpers, EmojiTest) {
    struct Case {
        std::string character;
        bool expected;
    };
    for (const auto& [character, expected] : std::initializer_list<Case>{
             {"\u00A9", false},               // © alone: below U+238D
             {"\u00A9\uFE0F", true},          // with the emoji presentation selector
             {"\U0001F1E9", false},           // a lone regional indicator
             {"\U0001F1E9\U0001F1EA", true},  // a flag
             {"1", false},
             {"1\uFE0F\u20E3", true},  // keycap
             {"\U0001F600", true},
             {"\u2600", true},  // above the threshold, Emoji property
             {"A", false},
             {"", false},
         }) {
        EXPECT_EQ(isEmoji(character), expected) << character;
    }
}

TEST(ValueHelpers, ColoursChunksBytesAndSafeElements) {
    for (auto v1 : AccountColor::allV1Cases()) EXPECT_EQ(accountColor(color(AccountColor{v1})), AccountColor{v1});
    EXPECT_EQ(accountColor(RGBColor::hex(0xFF0000)), AccountColor{AccountColor::V1::blue});

    std::vector<int> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(chunked(seven, 3), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {7}}));
    EXPECT_TRUE(chunked(std::vector<int>{}, 3).empty());

    EXPECT_EQ(bytesText(0), "");
    EXPECT_EQ(bytesText(-1), "");
    EXPECT_NE(bytesText(1024).find("KB"), std::string::npos);
    EXPECT_NE(bytesText(1).find("KB"), std::string::npos);                      // never bytes
    EXPECT_NE(bytesText(std::int64_t{5} << 40).find("GB"), std::string::npos);  // never TB

    EXPECT_EQ(element(seven, 6), &seven[6]);
    EXPECT_EQ(element(seven, 7), nullptr);
    EXPECT_EQ(element(seven, -1), nullptr);
}

TEST(ValueHelpers, AccountKeys) {
    Models::AccountKey zero(Data{1, 2, 3}, Models::AccountKeyVersion::zero);
    EXPECT_EQ(key(zero, std::nullopt), (Data{1, 2, 3}));
    Models::AccountKey one(Data(16, 7), Models::AccountKeyVersion::one);
    auto errorCase = [&](const std::optional<Data>& salt) -> std::optional<Models::AccountKeyError::Case> {
        try {
            key(one, salt);
        } catch (const Models::AccountKeyError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    EXPECT_EQ(errorCase(std::nullopt), Models::AccountKeyError::Case::missingSalt);
    EXPECT_EQ(errorCase(Data(15, 1)), Models::AccountKeyError::Case::incorrectSaltSize);
    auto expanded = key(one, Data(16, 1));
    EXPECT_EQ(expanded.size(), 32u);
    EXPECT_EQ(expanded, key(one, Data(16, 1)));
    EXPECT_NE(expanded, key(one, Data(16, 2)));
}

TEST(UserEmoji, CasesTextsAndEquality) {
    EXPECT_EQ(UserEmoji(UserEmoji::Case::sun).stringValue(), "\u2600\uFE0F");
    EXPECT_EQ(UserEmoji(UserEmoji::Case::star).stringValue(), "\u2B50\uFE0F");
    EXPECT_EQ(UserEmoji(UserEmoji::Case::dophin).stringValue(), "\U0001F42C");
    EXPECT_FALSE(UserEmoji::custom("\U0001F436") == UserEmoji(UserEmoji::Case::dog));
    EXPECT_EQ(UserEmoji::custom("\U0001F436").stringValue(), UserEmoji(UserEmoji::Case::dog).stringValue());
    EXPECT_TRUE(UserEmoji::custom("e\u0301") == UserEmoji::custom("\u00E9"));  // canonically equivalent
    std::set<int> seen;
    for (int draw = 0; draw < 2000 && seen.size() < 16; ++draw) {
        auto emoji = UserEmoji::random();
        ASSERT_TRUE(emoji.plainCase().has_value());
        seen.insert(static_cast<int>(*emoji.plainCase()));
    }
    EXPECT_EQ(seen.size(), 16u);
}

TEST_F(PresentationTest, UsersAndDevices) {
    auto device = Authentication::Testing::device();
    device.name = "\U0001F600 Studio ";
    auto account = Authentication::Testing::account();
    account.metadata = Models::AccountMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"emoji", 3}}));
    auto user = Models::CurrentUser::account(account, device);
    EXPECT_EQ(emoji(user), "\U0001F600");  // a number under "emoji" falls back to the device name
    EXPECT_EQ(color(user), color(device.color));
    account.metadata =
        Models::AccountMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"emoji", ""}, {"color", "red.1"}}));
    user = Models::CurrentUser::account(account, device);
    EXPECT_EQ(emoji(user), "");
    EXPECT_EQ(color(user), color(AccountColor{AccountColor::V1::red}));
    EXPECT_EQ(color(Models::CurrentUser::device(device)), color(device.color));

    struct Case {
        std::string name;
        std::optional<std::string> emoji;
        std::string rest;
    };
    for (const auto& [name, expectedEmoji, rest] : std::initializer_list<Case>{
             {"\U0001F600 Studio", "\U0001F600", "Studio"},
             {"Studio", std::nullopt, "Studio"},
             {"1 Studio", std::nullopt, "1 Studio"},
             {"\U0001F1E9\U0001F1EA\tBerlin\n", "\U0001F1E9\U0001F1EA", "Berlin\n"},
             {"", std::nullopt, ""},
         }) {
        auto [emoji, rest2] = emojiAndName(name);
        EXPECT_EQ(emoji, expectedEmoji) << name;
        EXPECT_EQ(rest2, rest) << name;
    }
}

TEST_F(PresentationTest, IntegrationServiceAndModelNames) {
    EXPECT_EQ(name(IntegrationType::figma), "Figma");
    EXPECT_EQ(name(IntegrationType::Token::openAI), "OpenAI");
    EXPECT_EQ(name(IntegrationType::OAuth::github), "GitHub");
    EXPECT_EQ(name(IntegrationType::lmStudio()), "LM Studio");
    for (auto integration :
         {IntegrationType::figma, IntegrationType::github, IntegrationType::slack, IntegrationType::openAI,
          IntegrationType::claude, IntegrationType::perplexity, IntegrationType::gemini, IntegrationType::mistral,
          IntegrationType::localLLM(), IntegrationType::lmStudio(), IntegrationType::ollama()}) {
        EXPECT_EQ(name(integration).find("integration_"), std::string::npos) << integration.rawValue();
    }
    auto mac = identifier("bWFj");
    struct Case {
        Provider provider;
        std::string service;
        std::string model;
    };
    std::vector<Case> cases{
        {Provider::remote(mac, Models::OllamaModel("llama3")), "Remote Mac",
         Models::OllamaModel("llama3").displayName()},
        {Models::VelmoraModel(Models::MistralModel::unsupported("mistral-x")), "Quoril AI", "Mistral mistral-x"},
        {Models::VelmoraModel(Models::PerplexityModel(Models::PerplexityFamily::Case::sonarPro)), "Quoril AI",
         "Perplexity Sonar Pro"},
        {Models::VelmoraModel::unsupported("acme:z"), "Quoril AI", "acme:z"},
        {Models::MistralModel(Models::MistralFamily::Case::mistralLarge3), "Mistral", "Mistral Large 3"},
        {Models::GeminiModel(Models::GeminiFamily::Case::gemini3Flash), "Google Gemini", "Gemini 3 Flash"},
        {Models::LocalModel(Models::LocalFamily::Case::gemma3_4B), "On-Device", "Gemma 3 4B"},
        {Provider::unsupported(JSON::dictionary({{"type", "x"}})), "Unsupported Model", "Unsupported Model"},
    };
    for (const auto& [provider, service, model] : cases) {
        EXPECT_EQ(localizedName(provider), service) << provider.description();
        EXPECT_EQ(modelLocalizedName(provider), model) << provider.description();
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
