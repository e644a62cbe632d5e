#include "LocalEnvironment/SettingsStore.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include <algorithm>

namespace quoril::LocalEnvironment {
namespace {

TEST(SettingsStoreProduction, DerivedURLsAgreeWithTheirSources) {
    auto settings = SettingsStore::production();
    auto sites = settings.quorilBaseURLs();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(settings.quorilBaseURL(), sites.front());

    auto whatIsNew = settings.whatIsNewURL();
    EXPECT_EQ(whatIsNew.encoded_origin(), sites.front().encoded_origin());
    EXPECT_EQ(whatIsNew.path(), "/api/whatsnew/posts");

    auto api = settings.httpAPIBaseURL();
    auto socket = settings.websocketURL();
    EXPECT_EQ(socket.encoded_host_and_port(), api.encoded_host_and_port());
    EXPECT_EQ(socket.scheme(), api.scheme() == "https" ? "wss" : "ws");
    EXPECT_EQ(socket.path(), "/socket");
    EXPECT_FALSE(socket.has_query());
    EXPECT_EQ(settings.urlScheme(), "velmora");
    EXPECT_EQ(settings.quorilURLScheme(), "quoril");
}

TEST(SettingsStoreProduction, EveryEndpointIsSecureOrLoopbackAndTheSecretIsBase64) {
    auto settings = SettingsStore::production();
    std::vector<SettingsStore::URL> urls{settings.httpAPIBaseURL(), settings.httpUploadAPIBaseURL(),
                                         settings.shareBaseURL(), settings.websocketURL(), settings.whatIsNewURL()};
    for (const auto& site : settings.quorilBaseURLs()) urls.push_back(site);
    for (const auto& url : urls) EXPECT_TRUE(isSecureOrLoopback(url)) << url.buffer();

    auto secret = settings.websocketSharedSecret();
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_TRUE(std::all_of(secret.begin(), secret.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }));
}

TEST(SettingsStore, LoopbackRuleTable) {
    struct Row {
        const char* url;
        bool allowed;
    };
    for (auto row : std::vector<Row>{{"https://api.example.org", true},
                                     {"wss://api.example.org/socket", true},
                                     {"http://127.0.0.1:4000", true},
                                     {"ws://127.8.0.1/socket", true},
                                     {"http://localhost", true},
                                     {"http://[::1]:4000", true},
                                     {"http://api.example.org", false},
                                     {"ws://10.0.0.1/socket", false},
                                     {"http://localhost.example.org", false},
                                     {"ftp://127.0.0.1", false},
                                     {"https://", false},
                                     {"/", false}}) {
        auto parsed = boost::urls::parse_uri_reference(row.url);
        ASSERT_TRUE(parsed) << row.url;
        EXPECT_EQ(isSecureOrLoopback(*parsed), row.allowed) << row.url;
    }
}

TEST(SettingsStore, FakeHoldsPlaceholders) {
    auto settings = SettingsStore::fake();
    EXPECT_EQ(settings.httpAPIBaseURL().buffer(), "/");
    EXPECT_EQ(settings.quorilBaseURLs().size(), 1u);
    EXPECT_EQ(settings.urlScheme(), "/");
    EXPECT_FALSE(settings.websocketSharedSecret().empty());
}

}  // namespace
}  // namespace quoril::LocalEnvironment
