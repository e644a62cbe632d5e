#include "ApplicationStore/Helpers/ThisMac.hpp"

#include "Authentication/AuthenticationRecords.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quoril::ApplicationStore {
namespace {

using Models::IntegrationCredential;
using Models::IntegrationType;
using Provider = Models::SmartDocument::Provider;

class ThisMacTest : public ::testing::Test {
protected:
    ThisMacTest() : fileSystem_(directory_.path()) {
        auto models = directory_.path() / "velmora" / "llms";
        std::filesystem::create_directories(
            models / std::string(Models::LocalModel(Models::LocalFamily::Case::qwen3_8B).rawValue()));
        std::filesystem::create_directories(models / "not-a-known-model");
        lmStudio_.models = [] { return std::vector{Models::LMStudioModel("studio-key")}; };
        ollama_.models = [] { return std::vector{Models::OllamaModel("llama3")}; };
    }

    Models::CurrentUser accountUser(std::vector<IntegrationType> keys) const {
        auto account = Authentication::Testing::account();
        for (auto type : keys)
            account.encryptedMetadata.setCredential(IntegrationCredential::Data{type, std::nullopt, "key"});
        return Models::CurrentUser::account(account, Authentication::Testing::device());
    }

    std::optional<Models::ExposedMac> make(const Models::CurrentUser& user,
                                           const std::optional<std::set<std::string>>& sharing) const {
        return makeForThisMac(user, std::vector<std::string>{"search"}, sharing, fileSystem_, lmStudio_, ollama_, now_);
    }

    quoril::testing::TemporaryDirectory directory_;
    FileSystem fileSystem_;
    HTTPClient::LMStudioClient lmStudio_ = HTTPClient::LMStudioClient::noop();
    HTTPClient::OllamaClient ollama_ = HTTPClient::OllamaClient::noop();
    Date now_ = Date(std::chrono::seconds(1'700'000'000));
};

TEST_F(ThisMacTest, ListsReachableModelsInOrder) {
    auto mac =
        make(accountUser({IntegrationType::mistral, IntegrationType::openAI, IntegrationType::claude}), std::nullopt);
    ASSERT_TRUE(mac.has_value());
    std::vector<Provider> expected{Models::LocalModel(Models::LocalFamily::Case::qwen3_8B),
                                   Models::LMStudioModel("studio-key"), Models::OllamaModel("llama3")};
    for (const auto& model : Models::OpenAIModel::supportedCases()) expected.emplace_back(model);
    for (const auto& model : Models::ClaudeModel::supportedCases()) expected.emplace_back(model);
    for (const auto& model : Models::MistralModel::supportedCases()) expected.emplace_back(model);
    for (const auto& model : Models::VelmoraModel::supportedCases()) expected.emplace_back(model);
    EXPECT_EQ(mac->models, expected);
    auto device = Authentication::Testing::device();
    EXPECT_EQ(mac->deviceID, device.id);
    EXPECT_EQ(mac->deviceName, device.name);
    EXPECT_EQ(mac->lastSeenAt, now_);
    EXPECT_EQ(mac->allowedTools, (std::vector<std::string>{"search"}));
    EXPECT_EQ(mac->deviceColor, std::string(device.color.stringValue()));
    EXPECT_FALSE(isSystemLanguageModelAvailable());
}

TEST_F(ThisMacTest, SharingIdentifiersAndUsersWithoutAccount) {
    auto user = accountUser({});
    auto local = Provider(Models::LocalModel(Models::LocalFamily::Case::qwen3_8B));
    auto kept = make(user, std::set<std::string>{*local.sharingID(), "unknown:x"});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->models, std::vector<Provider>{local});
    EXPECT_FALSE(make(user, std::set<std::string>{}).has_value());
    EXPECT_FALSE(make(Models::CurrentUser::device(Authentication::Testing::device()), std::nullopt).has_value());
    EXPECT_TRUE(HTTPClient::OllamaClient::noop().models().empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
