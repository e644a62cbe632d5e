#include "ApplicationStore/Helpers/LinkExtractor.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "ApplicationStore/Helpers/LocalAssetsFromText.hpp"
#include "Platform/Async/MainLoop.hpp"

#include <map>
#include <stdexcept>
#include <unordered_set>

namespace quoril::ApplicationStore {
namespace {

LinkExtractor::Extraction extract(const LinkExtractor& extractor, std::string text) {
    return MainLoop::runUntilComplete(extractor.extract(std::move(text)));
}

std::vector<std::string> texts(const std::vector<URL>& links) {
    std::vector<std::string> result;
    for (const auto& link : links) result.push_back(link.absoluteString());
    return result;
}

TEST(LinkExtractor, FindsWebLinksAsAReaderSeesThem) {
    using Links = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        Links links;
        // Without links the leftover is the whole text, untrimmed.
        std::optional<std::string> leftover;
    };
    const auto production = LinkExtractor::production();
    const Case cases[] = {
        {"plain text", "Groceries: milk, eggs.", {}, "Groceries: milk, eggs."},
        {"empty", "", {}, ""},
        {"white space only", "  \n\t ", {}, "  \n\t "},
        {"one link, nothing else", "https://example.com/a?b=1#c", {"https://example.com/a?b=1#c"}, std::nullopt},
        {"blanks around one link", "  https://example.com  \n", {"https://example.com"}, std::nullopt},
        {"several links with text between",
         "Read https://a.example/x and http://b.example/y, then www.c.example.",
         {"https://a.example/x", "http://b.example/y", "http://www.c.example"},
         "Read  and , then ."},
        {"one per line",
         "https://a.example\nhttps://b.example",
         {"https://a.example", "https://b.example"},
         std::nullopt},
        {"trailing sentence punctuation", "Is it https://example.com/path?!", {"https://example.com/path"}, "Is it ?!"},
        {"trailing ellipsis and closing quote", "“https://example.com/x…”", {"https://example.com/x"}, "“…”"},
        {"a bracket that closes nothing inside", "(see https://example.com/a)", {"https://example.com/a"}, "(see )"},
        {"balanced parentheses stay",
         "(see https://en.wikipedia.org/wiki/Foo_(bar)) done",
         {"https://en.wikipedia.org/wiki/Foo_(bar)"},
         "(see ) done"},
        {"angle brackets and quotes end it",
         "<https://example.com/q> \"http://b.example\"",
         {"https://example.com/q", "http://b.example"},
         "<> \"\""},
        {"unicode host and path",
         "Unicode: https://bücher.example/straße?q=ü",
         {"https://xn--bcher-kva.example/stra%C3%9Fe?q=%C3%BC"},
         "Unicode:"},
        {"right after other scripts, ended by an ideographic full stop",
         "リンクhttps://example.jp/日本。続き",
         {"https://example.jp/%E6%97%A5%E6%9C%AC"},
         "リンク。続き"},
        {"a scheme in capitals", "HTTPS://Example.COM/Path", {"https://Example.COM/Path"}, std::nullopt},
        {"no scheme, www.", "www.example.com/@user rocks", {"http://www.example.com/@user"}, "rocks"},
        {"a percent sign that starts no escape",
         "https://example.com/100%",
         {"https://example.com/100%25"},
         std::nullopt},
        {"an IP-literal host with a port", "http://[::1]:8080/x", {"http://[::1]:8080/x"}, std::nullopt},
        // Found but not kept: the text stays whole.
        {"mailto", "mailto:someone@example.com", {}, "mailto:someone@example.com"},
        {"a bare e-mail address on a www host", "someone@www.example.com", {}, "someone@www.example.com"},
        {"an e-mail address starting with www.", "www.someone@example.com", {}, "www.someone@example.com"},
        {"another scheme holding a www. name", "ftp://files.example/www.inside", {}, "ftp://files.example/www.inside"},
        {"www inside a word", "awww.example.com", {}, "awww.example.com"},
        {"a scheme without host", "https:// nothing", {}, "https:// nothing"},
        {"a control character ends it",
         std::string("https://a.example\0rest", 22),
         {"https://a.example"},
         std::string("\0rest", 5)},
        {"a port out of range", "http://example.com:99999/", {}, "http://example.com:99999/"},
        {"only the kept links leave the text",
         "mailto:a@b.example or https://c.example",
         {"https://c.example"},
         "mailto:a@b.example or"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = extract(production, c.text);
        EXPECT_EQ(texts(found.links), c.links);
        EXPECT_EQ(found.leftover, c.leftover);
    }
    // The no-op extractor finds nothing, whatever the text holds.
    EXPECT_EQ(extract(LinkExtractor::noop(), "https://example.com"),
              (LinkExtractor::Extraction{{}, "https://example.com"}));
}

TEST(LinkExtractor, LongTextsAreSearchedWhole) {
    // Prose, and one long run in which every letter could start a scheme or an address.
    std::string prose, run;
    for (int line = 0; line < 20'000; ++line) prose += "word word someone (see) www. ";
    for (int part = 0; part < 100'000; ++part) run += "a.";
    for (const auto& text : {prose, run}) {
        const auto found = extract(LinkExtractor::production(), text + " https://end.example");
        EXPECT_EQ(texts(found.links), std::vector<std::string>{"https://end.example"});
    }
}

// A page fetcher that answers from a table (a missing page fails) and notes the pages asked for, checking
// that no two fetches overlap.
class Pages {
public:
    explicit Pages(std::map<std::string, std::optional<std::string>> titles) : state_(std::make_shared<State>()) {
        state_->titles = std::move(titles);
    }
    FetchLinkMetadata fetch() {
        return [state = state_](URL url) -> Task<LinkMetadata::LinkMetadata> {
            state->asked.push_back(url.absoluteString());
            if (state->fetching) state->overlapped = true;
            state->fetching = true;
            co_await TaskBase::yield();
            state->fetching = false;
            const auto found = state->titles.find(url.absoluteString());
            if (found == state->titles.end()) throw std::runtime_error("no page");
            co_return LinkMetadata::LinkMetadata{found->second};
        };
    }
    std::vector<std::string> asked() const { return state_->asked; }
    bool overlapped() const { return state_->overlapped; }

private:
    struct State {
        std::map<std::string, std::optional<std::string>> titles;
        std::vector<std::string> asked;
        bool fetching = false;
        bool overlapped = false;
    };
    std::shared_ptr<State> state_;
};

class LocalAssetsFromText : public Testing::ShippedAndGermanTexts {};

TEST_F(LocalAssetsFromText, LinksBecomeLinkAssetsAfterANoteOfTheWholeText) {
    // What each asset is, in order: "note:<name>|<text>" or "url:<link>|<title or ->".
    using Kinds = std::vector<std::string>;
    const auto defaultName = Localization::localized("note_default_name");
    struct Case {
        const char* name;
        std::string text;
        Kinds assets;
        std::vector<std::string> fetched;
    };
    const Case cases[] = {
        {"plain text", "Groceries\nmilk", {"note:Groceries|Groceries\nmilk"}, {}},
        {"empty text", "", {"note:" + defaultName + "|"}, {}},
        {"white space", " \n ", {"note:" + defaultName + "| \n "}, {}},
        {"one link", "https://a.example", {"url:https://a.example|A"}, {"https://a.example"}},
        {"one link among blanks", "\n https://a.example \n", {"url:https://a.example|A"}, {"https://a.example"}},
        // The note holds the whole text, links included; a page that cannot be fetched gives no title, one
        // without a title neither.
        {"links with text between",
         "Look:\nhttps://a.example and https://missing.example then www.untitled.example",
         {"note:Look:|Look:\nhttps://a.example and https://missing.example then www.untitled.example",
          "url:https://a.example|A", "url:https://missing.example|-", "url:http://www.untitled.example|-"},
         {"https://a.example", "https://missing.example", "http://www.untitled.example"}},
        {"only an e-mail address", "someone@example.com", {"note:someone@example.com|someone@example.com"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pages pages({{"https://a.example", "A"}, {"http://www.untitled.example", std::nullopt}});
        const auto assets =
            MainLoop::runUntilComplete(localAssetsFromText(c.text, LinkExtractor::production(), pages.fetch()));
        Kinds kinds;
        std::unordered_set<Identifier> identifiers;
        for (const auto& asset : assets) {
            EXPECT_EQ(asset.parentID(), std::nullopt);
            identifiers.insert(asset.id());
            identifiers.insert(asset.itemID());
            EXPECT_EQ(asset.id().data().size(), 16u);
            if (const auto* note = asset.as<LocalAsset::Note>()) {
                kinds.push_back("note:" + note->name + "|" + note->text);
            } else if (const auto* link = asset.as<LocalAsset::URL>()) {
                EXPECT_EQ(link->description, std::nullopt);
                kinds.push_back("url:" + link->url.absoluteString() + "|" + link->title.value_or("-"));
            }
        }
        EXPECT_EQ(kinds, c.assets);
        EXPECT_EQ(identifiers.size(), 2 * assets.size());  // every identifier new
        EXPECT_EQ(pages.asked(), c.fetched);
        EXPECT_FALSE(pages.overlapped());
    }
}

TEST_F(LocalAssetsFromText, AnExtractorThatThrowsLeavesTheTextWholeAsANote) {
    LinkExtractor failing{.extract = [](std::string) -> Task<LinkExtractor::Extraction> {
        throw std::runtime_error("detector unavailable");
        co_return LinkExtractor::Extraction{};
    }};
    const auto assets = MainLoop::runUntilComplete(localAssetsFromText("see https://a.example", failing));
    ASSERT_EQ(assets.size(), 1u);
    ASSERT_NE(assets.front().as<LocalAsset::Note>(), nullptr);
    EXPECT_EQ(assets.front().as<LocalAsset::Note>()->text, "see https://a.example");
}

}  // namespace
}  // namespace quoril::ApplicationStore
