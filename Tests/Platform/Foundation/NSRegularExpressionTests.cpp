#include "Platform/Foundation/NSRegularExpression.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quoril {
namespace {

using Range = NSRegularExpression::Range;

TEST(NSRegularExpressionTests, matchesGiveByteRangesOfGroups) {
    NSRegularExpression expression(R"(\((https?://[^)]+)\)|(x))");
    const std::string text = "Seë [link](https://example.com/ä) and (http://b) x";
    auto all = expression.matches(text);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text(text, 1), "https://example.com/ä");
    EXPECT_EQ(all[0].range(0), (Range{11, 24}));
    EXPECT_EQ(all[0].range(2), std::nullopt);
    EXPECT_EQ(all[1].text(text, 1), "http://b");
    EXPECT_EQ(all[2].text(text, 2), "x");
    EXPECT_EQ(all[2].range(7), std::nullopt);
    EXPECT_EQ(expression.numberOfCaptureGroups(), 2u);
    EXPECT_EQ(expression.firstMatch(text)->text(text, 1), "https://example.com/ä");
    EXPECT_FALSE(expression.firstMatch("nothing here"));
    EXPECT_EQ(expression.numberOfMatches(""), 0u);
}

TEST(NSRegularExpressionTests, replacementTemplatesAndOptions) {
    NSRegularExpression citations(R"(\[(\d+)\](?!\())");
    EXPECT_EQ(citations.stringByReplacingMatches("See [1] and [2](x) and [3].", "[$1](#c$1)"),
              "See [1](#c1) and [2](x) and [3](#c3).");
    NSRegularExpression caseless("(?i)<IMG\\s+src=\"([^\"]*)\"");
    EXPECT_EQ(caseless.stringByReplacingMatches("<img src=\"a.png\"> <Img  src=\"b\">", "<img src=\"r:$1\""),
              "<img src=\"r:a.png\"> <img src=\"r:b\">");
    NSRegularExpression literal("a.b", NSRegularExpression::ignoreMetacharacters);
    EXPECT_EQ(literal.stringByReplacingMatches("a.b axb", NSRegularExpression::escapedTemplate("$1\\")), "$1\\ axb");
    NSRegularExpression lines("^x$", NSRegularExpression::anchorsMatchLines);
    EXPECT_EQ(lines.numberOfMatches("x\ny\nx"), 2u);
}

// The empty text is searched like any other: a line anchor before a word boundary stopped the process inside
// ICU, which read the storage an empty UTF-8 text does not have.
TEST(NSRegularExpressionTests, anEmptyTextIsSearchedWithEveryPattern) {
    struct Case {
        const char* pattern;
        unsigned options;
        std::size_t matches;
    };
    for (const Case& c : {Case{"^\\b", NSRegularExpression::anchorsMatchLines, 0}, Case{"^\\b", 0, 0},
                          Case{"^$", NSRegularExpression::anchorsMatchLines, 1}, Case{"\\B", 0, 1},
                          Case{"x*", NSRegularExpression::useUnicodeWordBoundaries, 1}}) {
        NSRegularExpression expression(c.pattern, c.options);
        EXPECT_EQ(expression.numberOfMatches(""), c.matches) << c.pattern << " " << c.options;
        EXPECT_EQ(expression.stringByReplacingMatches("", "-"), std::string(c.matches, '-')) << c.pattern;
        if (c.matches > 0) {
            EXPECT_EQ(expression.firstMatch("")->range(0), (Range{0, 0}));
        }
    }
}

// References to groups the expression does not have, a "$" without a digit and a last "\\" are written as
// the template's rules say, not refused by the regular expression engine.
TEST(NSRegularExpressionTests, templatesReferringToMissingGroupsStillReplace) {
    NSRegularExpression expression("(a)(b)?");
    EXPECT_EQ(expression.stringByReplacingMatches("ab a", R"([$1|$2|$9|$12|$|\$1])"), "[a|b||a2|$|$1] [a|||a2|$|$1]");
    EXPECT_EQ(expression.stringByReplacingMatches("-a-", "x\\"), "-x\\-");
    NSRegularExpression lines("^b.", NSRegularExpression::anchorsMatchLines);
    EXPECT_EQ(lines.stringByReplacingMatches("ab\nbc\nbd", "$9"), "ab\n\n");
}

TEST(NSRegularExpressionTests, badPatternsAreRefused) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "\\"}) {
        try {
            NSRegularExpression expression(pattern);
            ADD_FAILURE() << pattern;
        } catch (const NSRegularExpression::Error& error) {
            EXPECT_EQ(error.errorCase(), NSRegularExpression::Error::Case::invalidPattern);
        }
    }
}

TEST(NSRegularExpressionTests, aCatastrophicPatternStopsAtTheTimeLimitOnEveryThread) {
    NSRegularExpression expression("(a+)+$", 0, 50);
    std::string text(41, 'a');
    text.back() = 'b';
    std::vector<std::thread> threads;
    std::atomic<int> stopped = 0;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            try {
                expression.firstMatch(text);
            } catch (const NSRegularExpression::Error& error) {
                if (error.errorCase() == NSRegularExpression::Error::Case::timeLimitExceeded) ++stopped;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(stopped, 3);
    EXPECT_THROW(expression.stringByReplacingMatches(text, "x"), NSRegularExpression::Error);
    // The same expression still answers texts it can search in time.
    EXPECT_EQ(expression.numberOfMatches("aaa"), 1u);
}

TEST(NSRegularExpressionTests, aSearchThatFillsTheBacktrackingStackStopsAsOverItsLimit) {
    NSRegularExpression expression("()++", 0, 50);
    try {
        expression.matches("");
        ADD_FAILURE() << "the search went on";
    } catch (const NSRegularExpression::Error& error) {
        EXPECT_EQ(error.errorCase(), NSRegularExpression::Error::Case::timeLimitExceeded);
    }
}

}  // namespace
}  // namespace quoril
