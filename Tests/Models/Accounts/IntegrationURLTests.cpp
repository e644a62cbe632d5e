#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/IntegrationURL.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

TEST(IntegrationURL, SlackChannelsAndMessages) {
    struct Case {
        const char* url;
        bool expected;
    };
    for (const Case& test : std::vector<Case>{
             {"https://team.slack.com/archives/C0123", true},
             {"https://team.slack.com/archives/C0123/p1700000000123456", true},
             {"https://team.slack.com/archives/C0123/p", true},
             {"https://team.slack.com/archives/C0123/p%D9%A3%C2%BD", true},  // Arabic-Indic three, one half
             {"https://team.slack.com/archives/C0123/p12a", false},
             {"https://team.slack.com/archives/C0123/thread", false},
             {"https://team.slack.com/archives/G0123", false},
             {"https://team.slack.com/messages/C0123", false},
             {"https://slack.com/archives/C0123", false},
             {"https://team.SLACK.com/archives/C0123", false},
             {"not a url", false},
         })
        EXPECT_EQ(IntegrationURL::isSlack(test.url), test.expected) << test.url;
}

TEST(IntegrationURL, GitHubRepositoriesPullRequestsAndIssues) {
    struct Case {
        const char* url;
        bool expected;
    };
    for (const Case& test : std::vector<Case>{
             {"https://github.com/owner/repo", true},
             {"https://www.github.com/any/thing", true},
             {"https://github.com/owner", false},
             {"https://github.com/owner/repo/pull/12", true},
             {"https://github.com/owner/repo/issues/7", true},
             {"https://github.com/owner/repo/pull/-3", true},
             {"https://github.com/owner/repo/pull/+5", true},
             {"https://github.com/owner/repo/pull/99999999999999999999", false},
             {"https://github.com/owner/repo/pull/12/files", false},
             {"https://github.com/owner/repo/pull", false},
             {"https://github.com/owner/repo/tree/main", false},
             {"https://GITHUB.com/owner/repo", false},
         })
        EXPECT_EQ(IntegrationURL::isGitHub(test.url), test.expected) << test.url;
}

TEST(IntegrationURL, FigmaNodes) {
    struct Case {
        const char* url;
        bool expected;
    };
    for (const Case& test : std::vector<Case>{
             {"https://www.figma.com/design/abc/File?node-id=1-2", true},
             {"https://figma.com/design/abc?node-id=", true},
             {"https://figma.com/design/abc?node-id", false},
             {"https://figma.com/design/abc?node-id&node-id=5", false},
             {"https://figma.com/file/abc?node-id=1-2", false},
             {"https://figma.com/design/abc", false},
             {"https://FIGMA.com/design/abc?node-id=1", false},
         })
        EXPECT_EQ(IntegrationURL::isFigma(test.url), test.expected) << test.url;
    EXPECT_TRUE(IntegrationURL::isSupported("https://github.com/owner/repo"));
    EXPECT_FALSE(IntegrationURL::isSupported("https://example.com/owner/repo"));
}

TEST(CurrentAccount, CredentialsForALinkLookAtTheFirstCredentialOfItsService) {
    CurrentAccount account{Identifier::fromBase64URLEncoded("YWNj"),
                           0,
                           "Ada",
                           std::nullopt,
                           std::nullopt,
                           {},
                           {},
                           AccountMetadata::empty(),
                           AccountEncryptedMetadata::empty(),
                           {},
                           {},
                           1,
                           {},
                           {},
                           std::nullopt,
                           std::nullopt};
    const char* slackLink = "https://team.slack.com/archives/C0123/p17";
    IntegrationCredential valid(IntegrationCredential::Data{IntegrationType::slack, std::nullopt, "token"});
    IntegrationCredential failed(IntegrationCredential::Error{IntegrationType::slack, "revoked"});

    account.encryptedMetadata.setCredentials({failed, valid});
    EXPECT_FALSE(account.hasCredentialsForIntegrationURL(slackLink));
    account.encryptedMetadata.setCredentials({valid});
    EXPECT_TRUE(account.hasCredentialsForIntegrationURL(slackLink));
    EXPECT_FALSE(account.hasCredentialsForIntegrationURL("https://example.com/archives/C0123"));
    EXPECT_FALSE(account.hasCredentialsForIntegrationURL("https://github.com/owner/repo"));
}

}  // namespace
}  // namespace quoril::Models
