#include "ApplicationStore/Helpers/Features.hpp"

#include "Authentication/AuthenticationRecords.hpp"
#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using Authentication::Testing::account;
using Authentication::Testing::device;

Models::CurrentAccount accountWithWords(std::vector<std::string> words) {
    auto value = account();
    JSON::Array list(words.begin(), words.end());
    value.metadata = Models::AccountMetadata::fromJSON(
        JSON::dictionary({{"version", 1}, {"features", JSON::array(std::move(list))}}));
    return value;
}

TEST(FeatureFlags, AccountWordsGiveTheUnionOfTheirFlagsWithThemesAndIcons) {
    struct Case {
        std::vector<std::string> words;
        std::int64_t expected;
    };
    for (const auto& [words, expected] : std::initializer_list<Case>{
             {{}, 64 | 128},
             {{"velmora_employee"}, 90 | 64 | 128},
             {{"velmora_support"}, 3 | 64 | 128},
             {{"early_adopter"}, 16 | 64 | 128},
             {{"early_adopter", "velmora_employee"}, 90 | 64 | 128},
             {{"velmora_employee", "velmora_support", "unknown", "Early_Adopter"}, 91 | 64 | 128},
         }) {
        EXPECT_EQ(FeatureFlags::forAccount(accountWithWords(words)).rawValue, expected);
    }
    auto employee = FeatureFlags::forAccount(accountWithWords({"velmora_employee"}));
    EXPECT_TRUE(employee.contains(FeatureFlags::exportDatabase()));
    EXPECT_FALSE(employee.contains(FeatureFlags::verboseErrors()));
    EXPECT_FALSE(employee.contains(FeatureFlags::allSupport()));
    EXPECT_TRUE(FeatureFlags::none().contains(FeatureFlags::none()));
}

TEST(Features, ProductionFollowsTheSignedInUser) {
    auto authentication = Authentication::Authentication::temporary();
    authentication.setCurrentDevice(device());
    authentication.setCurrentAccount(accountWithWords({}));
    auto features = Features::production(authentication);
    EXPECT_TRUE(features.isEnabled(FeatureFlags::themes()));
    EXPECT_FALSE(features.isEnabled(FeatureFlags::allBeta()));

    std::vector<bool> themes;
    auto subscription =
        features.isEnabledPublisher(FeatureFlags::themes()) | sink([&](bool on) { themes.push_back(on); });
    std::vector<bool> beta;
    auto betaSubscription =
        features.isEnabledPublisher(FeatureFlags::allBeta()) | sink([&](bool on) { beta.push_back(on); });

    // New words that leave themes on send no new answer for themes.
    authentication.setCurrentAccount(accountWithWords({"velmora_employee"}));
    EXPECT_TRUE(features.isEnabled(FeatureFlags::allBeta()));
    // Signing out of the account leaves a device-only user: every flag off, none still "on".
    authentication.setCurrentAccount(std::nullopt);
    EXPECT_FALSE(features.isEnabled(FeatureFlags::themes()));
    EXPECT_TRUE(features.isEnabled(FeatureFlags::none()));
    EXPECT_EQ(themes, (std::vector<bool>{true, false}));
    EXPECT_EQ(beta, (std::vector<bool>{false, true, false}));
}

TEST(Features, FixedServicesNeverChange) {
    EXPECT_TRUE(Features::none().isEnabled(FeatureFlags::none()));
    EXPECT_FALSE(Features::none().isEnabled(FeatureFlags::icons()));
    auto configured = Features::configured(FeatureFlags::allSupport());
    EXPECT_TRUE(configured.isEnabled(FeatureFlags::verboseErrors()));
    EXPECT_FALSE(configured.isEnabled(FeatureFlags::allSupport() | FeatureFlags::themes()));
    EXPECT_TRUE(configured.dependencies.empty());
}

}  // namespace
}  // namespace quoril::ApplicationStore
