#include "Platform/Foundation/URLComponents.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unordered_set>

namespace quoril {
namespace {

// Expectations made by Python's urllib.parse (Data/make_url_cases.py).
const nlohmann::json& cases() {
    static const nlohmann::json json = nlohmann::json::parse(std::ifstream(QUORIL_TEST_DATA "/url_cases.json"));
    return json;
}

std::optional<std::string> optionalText(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::vector<URLQueryItem>> expectedItems(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    std::vector<URLQueryItem> items;
    for (const auto& pair : value) items.push_back({pair[0].get<std::string>(), optionalText(pair[1])});
    return items;
}


TEST(URLTests, partsOfTextsMatchTheReferenceParser) {
    for (const auto& expected : cases()["urls"]) {
        const auto text = expected["text"].get<std::string>();
        SCOPED_TRACE(text);
        auto url = URL::fromString(text);
        ASSERT_EQ(url.has_value(), expected["accepted"].get<bool>());
        if (!url) continue;
        EXPECT_EQ(url->absoluteString(), text);
        EXPECT_EQ(url->scheme(), optionalText(expected["scheme"]));
        EXPECT_EQ(url->host(), optionalText(expected["host"]));
        EXPECT_EQ(url->port(), expected["port"].is_null() ? std::nullopt : std::optional<int>(expected["port"].get<int>()));
        EXPECT_EQ(url->path(), expected["path"].get<std::string>());
        EXPECT_EQ(url->pathComponents(), expected["pathComponents"].get<std::vector<std::string>>());
        EXPECT_EQ(url->lastPathComponent(), expected["lastPathComponent"].get<std::string>());
        EXPECT_EQ(url->pathExtension(), expected["pathExtension"].get<std::string>());
        EXPECT_EQ(url->query(), optionalText(expected["query"]));
        EXPECT_EQ(url->fragment(), optionalText(expected["fragment"]));
        EXPECT_EQ(URLComponents(*url).queryItems(), expectedItems(expected["queryItems"]));
        EXPECT_EQ(URLComponents::fromString(text)->url(), url);
    }
}

TEST(URLTests, referencesResolveAgainstABaseAsTheReferenceResolverDoes) {
    const auto& resolution = cases()["resolution"];
    auto base = URL::fromString(resolution["base"].get<std::string>());
    ASSERT_TRUE(base);
    for (const auto& pair : resolution["cases"]) {
        SCOPED_TRACE(pair[0].get<std::string>());
        auto resolved = URL::fromString(pair[0].get<std::string>(), *base);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), pair[1].get<std::string>());
    }
    EXPECT_FALSE(URL::fromString("g", *URL::fromString("relative/base")));
}

// A base without an authority, and a reference whose path, once its dot segments are gone, begins with "//":
// the result keeps it a path instead of reading its first segment as a host and port.
TEST(URLTests, aResolvedPathThatBeginsWithTwoSlashesStaysAPath) {
    struct Case {
        std::string base;
        std::string reference;
        std::string resolved;
    };
    for (const auto& [base, reference, resolved] : std::initializer_list<Case>{
             {"s:a/b", "/..//x:99999/", "s:/.//x:99999/"},
             {"s:a/b", "/..//h/p?q#f", "s:/.//h/p?q#f"},
             {"htpd:ttt/*a/th?q", "/../..//a:09551615/#./.be0l/0/g", "htpd:/.//a:09551615/#./.be0l/0/g"},
             {"s://h/a", "/..//x/", "s://h//x/"},
         }) {
        SCOPED_TRACE(base + " " + reference);
        auto url = URL::fromString(reference, *URL::fromString(base));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), resolved);
        EXPECT_EQ(URL::fromString(url->absoluteString()), url);
        if (base.find("//") == std::string::npos) {
            EXPECT_EQ(url->host(), std::nullopt);
        }
    }
}

TEST(URLTests, fileURLsCarryEveryUTF8PathUnchanged) {
    for (const auto& expected : cases()["files"]) {
        const auto path = expected["path"].get<std::string>();
        SCOPED_TRACE(path);
        auto url = URL::fileURLWithPath(path, expected["isDirectory"].get<bool>());
        EXPECT_EQ(url.absoluteString(), expected["absoluteString"].get<std::string>());
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.hasDirectoryPath(), expected["isDirectory"].get<bool>());
        EXPECT_EQ(url.path(), expected["decodedPath"].get<std::string>());
        EXPECT_EQ(url.pathComponents(), expected["pathComponents"].get<std::vector<std::string>>());
        EXPECT_EQ(url.lastPathComponent(), expected["lastPathComponent"].get<std::string>());
        EXPECT_EQ(url.pathExtension(), expected["pathExtension"].get<std::string>());
        // The text parses back to the same URL and the same path.
        EXPECT_EQ(URL::fromString(url.absoluteString())->path(), url.path());
    }
}

TEST(URLTests, filePathsThatAreNotUTF8AreRefusedRatherThanChanged) {
    for (std::string path : {std::string("/tmp/\xFF"), std::string("/tmp/\xC3"), std::string("/tmp/a\0b", 8),
                             std::string("rel/\xED\xA0\x80")}) {
        try {
            URL::fileURLWithPath(path, false);
            ADD_FAILURE() << "accepted a path that cannot round-trip";
        } catch (const URL::Error& error) {
            EXPECT_EQ(error.errorCase(), URL::Error::Case::invalidFilePath);
            EXPECT_EQ(error.text(), path);
        }
    }
}

TEST(URLTests, relativeFilePathsLieBelowTheBaseDirectory) {
    auto base = URL::fileURLWithPath("/var/data/", true);
    EXPECT_EQ(URL::fileURLWithPath("items/a b.txt", false, base).absoluteString(), "file:///var/data/items/a%20b.txt");
    EXPECT_EQ(URL::fileURLWithPath("items/a b.txt", false, base).path(), "/var/data/items/a b.txt");
    EXPECT_EQ(URL::fileURLWithPath("c:d", false, base).path(), "/var/data/c:d");
    EXPECT_EQ(URL::fileURLWithPath("/etc/x", false, base).path(), "/etc/x");
    EXPECT_EQ(URL::fileURLWithPath("sub", true, base).absoluteString(), "file:///var/data/sub/");
    EXPECT_EQ(URL::fileURLWithPath("x", false).path(), (std::filesystem::current_path() / "x").string());
    EXPECT_EQ(URL::fileURLWithPath("", false, base).absoluteString(), "file:///var/data/");
}

TEST(URLTests, pathEditsKeepQueryAndFragment) {
    struct Case {
        const char* text;
        const char* component;
        bool isDirectory;
        const char* appended;
        const char* deleted;
    };
    const Case table[] = {
        {"http://a/b/c?q=1#f", "d e", false, "http://a/b/c/d%20e?q=1#f", "http://a/b/?q=1#f"},
        {"http://a/b/", "c#", true, "http://a/b/c%23/", "http://a/"},
        {"http://a", "x", false, "http://a/x", "http://a/"},
        {"file:///", "tmp", true, "file:///tmp/", "file:///"},
        {"name", "more", false, "name/more", "./"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        auto url = *URL::fromString(row.text);
        EXPECT_EQ(url.appendingPathComponent(row.component, row.isDirectory).absoluteString(), row.appended);
        EXPECT_EQ(url.deletingLastPathComponent().absoluteString(), row.deleted);
    }
    auto appended = URL::fileURLWithPath("/tmp", true).appendingPathComponent("100% ü?");
    EXPECT_EQ(appended.lastPathComponent(), "100% ü?");
}

TEST(URLTests, equalityAndHashingFollowTheText) {
    std::unordered_set<URL> set{*URL::fromString("http://a/b"), *URL::fromString("HTTP://a/b"),
                                *URL::fromString("http://a/b")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(*URL::fromString("http://a/%62"), *URL::fromString("http://a/b"));
}

TEST(URLComponentsTests, queryItemsAreEscapedSoThatTheyReadBack) {
    const auto& reference = cases()["queryItems"];
    auto items = *expectedItems(reference["items"]);
    auto components = *URLComponents::fromString("http://a/p");
    components.setQueryItems(items);
    EXPECT_EQ(components.string(), reference["url"].get<std::string>());
    EXPECT_EQ(components.queryItems(), items);

    components.setQueryItems(std::nullopt);
    EXPECT_EQ(components.string(), "http://a/p");
    EXPECT_EQ(components.queryItems(), std::nullopt);
}

TEST(URLComponentsTests, encodedQueryItemsAreCheckedAndKept) {
    auto components = *URLComponents::fromString("ws://h/socket?token=x");
    auto items = *components.percentEncodedQueryItems();
    items.push_back({"vsn", "2.0.0"});
    items.push_back({"form", "a+b%20c"});
    components.setPercentEncodedQueryItems(items);
    EXPECT_EQ(components.string(), "ws://h/socket?token=x&vsn=2.0.0&form=a+b%20c");
    for (const URLQueryItem& bad : {URLQueryItem{"a&b", "1"}, URLQueryItem{"a=b", "1"}, URLQueryItem{"a", "x#y"},
                                    URLQueryItem{"a", "x y"}, URLQueryItem{"a", "%zz"}}) {
        auto copy = components;
        EXPECT_THROW(copy.setPercentEncodedQueryItems(std::vector{bad}), URL::Error);
        EXPECT_EQ(copy, components);
    }
}

TEST(URLComponentsTests, schemeFragmentAndPathChangeInPlace) {
    auto components = *URLComponents::fromString("http://a/b?c=1");
    components.setScheme("https");
    components.setFragment("key with space");
    EXPECT_EQ(components.string(), "https://a/b?c=1#key%20with%20space");
    EXPECT_EQ(components.fragment(), "key with space");
    components.setPath("/x y/z");
    EXPECT_EQ(components.url()->path(), "/x y/z");
    for (auto [path, text] : {std::pair{"/", "https://a/?c=1#key%20with%20space"}, {"x", "https://a/x?c=1#key%20with%20space"},
                              {"", "https://a?c=1#key%20with%20space"}}) {
        components.setPath(path);
        EXPECT_EQ(components.string(), text);
    }
    components.setPath("/x y/z");
    EXPECT_THROW(components.setScheme("1http"), URL::Error);
    components.setScheme(std::nullopt);
    EXPECT_EQ(components.string(), "//a/x%20y/z?c=1#key%20with%20space");
    EXPECT_FALSE(URLComponents().url());
}

}  // namespace
}  // namespace quoril
