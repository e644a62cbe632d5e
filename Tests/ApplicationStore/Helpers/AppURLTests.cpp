#include "ApplicationStore/Helpers/AppURL.hpp"

#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Models::IntegrationCredential;
using Models::IntegrationType;
using Models::Testing::identifier;

const Date now = Date(std::chrono::seconds(1'700'000'000));

LocalEnvironment::SettingsStore settings() {
    auto settings = LocalEnvironment::SettingsStore::fake();
    settings.quorilBaseURL = [] { return boost::urls::url("https://site.example"); };
    settings.quorilBaseURLs = [] {
        return std::vector<boost::urls::url>{boost::urls::url("https://site.example"),
                                             boost::urls::url("https://alpha.example"),
                                             boost::urls::url("https://staging.example")};
    };
    settings.quorilURLScheme = [] { return std::string("quoril"); };
    return settings;
}

std::optional<AppURL> parse(const std::string& text) {
    auto url = URL::fromString(text);
    if (!url) return std::nullopt;
    return AppURL::from(*url, settings(), now);
}

const Data key{0xFB, 0xFF, 0x01, 0x02};  // base64url "-_8BAg"

TEST(AppURL, ParsesLinksOfBothFormsAndRefusesOthers) {
    auto item = identifier("aXRlbQ");
    auto space = identifier("c3BhY2U");
    auto link = identifier("bGluaw");
    struct Case {
        std::string text;
        std::optional<AppURL> expected;
    };
    std::vector<Case> cases{
        {"quoril://a/items/aXRlbQ", AppURL::DirectLinkToItem{item}},
        {"quoril:///a/items/aXRlbQ", AppURL::DirectLinkToItem{item}},
        {"https://alpha.example/a/items/aXRlbQ/", AppURL::DirectLinkToItem{item}},
        {"quoril:///A/Space/c3BhY2U", AppURL::DirectLinkToSpace{space}},
        {"quoril://A/space/c3BhY2U/items/aXRlbQ?x=1#frag", AppURL::DirectLinkToItemInSpace{space, item}},
        {"quoril:///a/items/%%%", std::nullopt},
        {"quoril:///a/items/a+b!", std::nullopt},
        {"quoril:///a/things/aXRlbQ", std::nullopt},
        {"quoril:///note", AppURL::TimelineLinkCreateNote{}},
        {"quoril://note", AppURL::TimelineLinkCreateNote{}},
        {"quoril://Note", AppURL::TimelineLinkCreateNote{}},
        {"quoril:///Note", std::nullopt},
        {"https://site.example/s/bGluaw#-_8BAg", AppURL::TimelineLink{link, key, std::nullopt}},
        {"https://site.example/s/bGluaw?SC=code#-_8BAg", AppURL::TimelineLink{link, key, "code"}},
        {"https://site.example/s/bGluaw?sc#-_8BAg", AppURL::TimelineLink{link, key, std::nullopt}},
        {"https://site.example/s/bGluaw", std::nullopt},
        {"https://site.example/s/bGluaw#not*base64", std::nullopt},
        {"https://site.example/s/bGluaw/items/aXRlbQ/extra#-_8BAg",
         AppURL::TimelineLinkToItem{link, item, key, std::nullopt}},
        {"https://site.example/s/bGluaw/other/aXRlbQ#-_8BAg", std::nullopt},
        {"https://site.example/s/bGluaw/items#-_8BAg", std::nullopt},
        {"http://site.example/a/items/aXRlbQ", std::nullopt},  // no accepted site uses http
        {"ftp://site.example/a/items/aXRlbQ", std::nullopt},
        {"https://evil.example/a/items/aXRlbQ", std::nullopt},
        {"https://SITE.example/a/items/aXRlbQ", std::nullopt},
        {"other:///a/items/aXRlbQ", std::nullopt},
        {"quoril:///", std::nullopt},
        {"quoril:///integrations/slack/signin?accessToken=tok&userId=u",
         AppURL::SignInToIntegration{IntegrationCredential::Data{IntegrationType::slack, std::nullopt, "tok"}}},
        {"quoril:///integrations/slack/signin?accessToken", std::nullopt},
        {"quoril:///integrations/slack/signin", std::nullopt},
        {"quoril:///integrations/Slack/signin?accessToken=tok", std::nullopt},
        {"quoril:///integrations/github/"
         "signin?accessToken=t&expiresIn=60&refreshToken=r&refreshTokenExpiresIn=120&userId=u",
         AppURL::SignInToIntegration{
             IntegrationCredential::Data{IntegrationType::github, std::nullopt, "t", "r", now + 60s, now + 120s}}},
        {"quoril:///integrations/github/signin?accessToken=t&expiresIn=60&refreshToken=r", std::nullopt},
        {"quoril:///integrations/figma/"
         "signin?accessToken=t&userId=u&expiresIn=60&refreshToken=r&refreshTokenExpiresIn=9",
         AppURL::SignInToIntegration{IntegrationCredential::Data{IntegrationType::figma, "u", "t", "r", now + 60s}}},
        {"quoril:///integrations/figma/signin?accessToken=t&userId=u&expiresIn=soon&refreshToken=r", std::nullopt},
        {"quoril:///integrations/figma/signin?accessToken=a&accessToken=b&userId=u&expiresIn=1&refreshToken=r",
         AppURL::SignInToIntegration{IntegrationCredential::Data{IntegrationType::figma, "u", "b", "r", now + 1s}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse(text), expected) << text;
    }
}

TEST(AppURL, ExpirySecondsMustBeFiniteAndWithinTenYears) {
    struct Case {
        std::string text;
        std::optional<Date> expiresAt;
    };
    for (const auto& [text, expiresAt] : std::initializer_list<Case>{
             {"3600", now + 3600s},
             {"-1", now - 1s},
             {"1.5", now + 1500ms},
             {"+7", now + 7s},
             {"nan", std::nullopt},
             {"inf", std::nullopt},
             {"-inf", std::nullopt},
             {"1e308", std::nullopt},
             {"315576001", std::nullopt},
             {"0x10", std::nullopt},
             {" 5", std::nullopt},
             {"5 ", std::nullopt},
             {"", std::nullopt},
         }) {
        auto parsed =
            parse("quoril:///integrations/figma/signin?accessToken=t&userId=u&refreshToken=r&expiresIn=" + text);
        if (!expiresAt) {
            EXPECT_FALSE(parsed.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << text;
        const auto& credential = std::get<AppURL::SignInToIntegration>(parsed->value()).credential;
        ASSERT_NE(credential.data(), nullptr);
        EXPECT_EQ(credential.data()->expiresAt, expiresAt) << text;
    }
}

TEST(AppURL, EveryCaseRoundTripsThroughBothForms) {
    auto item = identifier("aXRlbQ");
    auto space = identifier("c3BhY2U");
    auto link = identifier("bGluaw");
    std::vector<AppURL> links{
        AppURL::DirectLinkToItem{item},
        AppURL::DirectLinkToItemInSpace{space, item},
        AppURL::DirectLinkToSpace{space},
        AppURL::TimelineLink{link, key, std::nullopt},
        AppURL::TimelineLink{link, key, "share code&="},
        AppURL::TimelineLinkToItem{link, item, key, "c"},
        AppURL::TimelineLinkCreateNote{},
        AppURL::SignInToIntegration{IntegrationCredential::Data{IntegrationType::figma, "u", "t", "r", now + 3600s}},
        AppURL::SignInToIntegration{
            IntegrationCredential::Data{IntegrationType::github, std::nullopt, "t", "r", now - 30s, now + 7200s}},
        AppURL::SignInToIntegration{IntegrationCredential::Data{IntegrationType::slack, std::nullopt, "t"}},
    };
    for (const auto& value : links) {
        auto web = value.url(settings(), now);
        auto scheme = value.urlSchemeURL(settings(), now);
        EXPECT_EQ(AppURL::from(web, settings(), now), value) << web.absoluteString();
        EXPECT_EQ(AppURL::from(scheme, settings(), now), value) << scheme.absoluteString();
        EXPECT_TRUE(scheme.absoluteString().starts_with("quoril:///")) << scheme.absoluteString();
    }
    EXPECT_EQ(AppURL(AppURL::DirectLinkToSpace{space}).url(settings(), now).absoluteString(),
              "https://site.example/a/space/c3BhY2U");
    EXPECT_EQ(AppURL(AppURL::TimelineLink{link, key, "c"}).urlSchemeURL(settings(), now).absoluteString(),
              "quoril:///s/bGluaw?sc=c#-_8BAg");
    EXPECT_EQ(AppURL(AppURL::SignInToIntegration{
                         IntegrationCredential::Data{IntegrationType::figma, "u", "t", "r", now + 3600s}})
                  .url(settings(), now)
                  .absoluteString(),
              "quoril:///integrations/figma/signin?accessToken=t&userId=u&expiresIn=3600&refreshToken=r");
}

}  // namespace
}  // namespace quoril::ApplicationStore
