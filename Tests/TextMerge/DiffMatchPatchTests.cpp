#include "TextMerge/DiffMatchPatch.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quoril::TextMerge {
namespace {

Text utf16(const std::string& text) {
    std::u16string result(text.size(), u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(result.data(), static_cast<int32_t>(result.size()), &written, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    result.resize(static_cast<std::size_t>(written));
    return result;
}

// The reference outputs, made with an independent implementation (Data/make_reference.py).
const nlohmann::json& reference() {
    static const nlohmann::json data = [] {
        std::ifstream file(QUORIL_TEST_DATA "/reference.json");
        return nlohmann::json::parse(file);
    }();
    return data;
}

Diffs diffsFrom(const nlohmann::json& list) {
    Diffs diffs;
    for (const auto& entry : list) {
        int operation = entry[0].get<int>();
        diffs.push_back({operation < 0   ? Operation::deletion
                         : operation > 0 ? Operation::insertion
                                         : Operation::equal,
                         utf16(entry[1].get<std::string>())});
    }
    return diffs;
}

std::vector<Patch> patchesFrom(const nlohmann::json& list) {
    std::vector<Patch> patches;
    for (const auto& entry : list) {
        patches.push_back({diffsFrom(entry["diffs"]), entry["start1"].get<std::ptrdiff_t>(),
                           entry["start2"].get<std::ptrdiff_t>(), entry["length1"].get<std::ptrdiff_t>(),
                           entry["length2"].get<std::ptrdiff_t>()});
    }
    return patches;
}

Text text1Of(const Diffs& diffs) {
    Text text;
    for (const auto& diff : diffs) {
        if (diff.operation != Operation::insertion) text += diff.text;
    }
    return text;
}

Text text2Of(const Diffs& diffs) {
    Text text;
    for (const auto& diff : diffs) {
        if (diff.operation != Operation::deletion) text += diff.text;
    }
    return text;
}

TEST(DiffMatchPatch, DiffsPatchesAndApplicationMatchTheReference) {
    for (const auto& testCase : reference()["patchCases"]) {
        SCOPED_TRACE(testCase["name"].get<std::string>());
        DiffMatchPatch engine;
        Text text1 = utf16(testCase["text1"]);
        Text text2 = utf16(testCase["text2"]);

        Diffs diffs = engine.diffMain(text1, text2);
        EXPECT_EQ(diffs, diffsFrom(testCase["diffs"]));
        engine.diffCleanupSemantic(diffs);
        EXPECT_EQ(diffs, diffsFrom(testCase["semantic"]));

        std::vector<Patch> patches = engine.patchMake(text1, text2);
        EXPECT_EQ(patches, patchesFrom(testCase["patches"]));

        auto [applied, results] = engine.patchApply(patches, utf16(testCase["target"]));
        EXPECT_EQ(applied, utf16(testCase["applied"]));
        EXPECT_EQ(results, testCase["results"].get<std::vector<bool>>());
    }
}

TEST(DiffMatchPatch, FuzzyMatchesMatchTheReference) {
    DiffMatchPatch engine;
    for (const auto& testCase : reference()["matches"]) {
        SCOPED_TRACE(testCase.dump());
        EXPECT_EQ(engine.matchMain(utf16(testCase["text"]), utf16(testCase["pattern"]), testCase["loc"].get<int>()),
                  testCase["result"].get<int>());
    }
}

TEST(DiffMatchPatch, WorksOnUTF16CodeUnits) {
    // The two emoji share their high surrogate, so the diff splits the pair.
    DiffMatchPatch engine;
    Diffs diffs = engine.diffMain(u"a\U0001F600b", u"a\U0001F601b");
    Diffs expected{{Operation::equal, u"a\xD83D"},
                   {Operation::deletion, u"\xDE00"},
                   {Operation::insertion, u"\xDE01"},
                   {Operation::equal, u"b"}};
    EXPECT_EQ(diffs, expected);
    auto [applied, results] = engine.patchApply(engine.patchMake(u"a\U0001F600b", u"a\U0001F601b"), u"xa\U0001F600b");
    EXPECT_EQ(applied, u"xa\U0001F601b");
}

TEST(DiffMatchPatch, SplitSurrogatesMoveIntoTheChange) {
    DiffMatchPatch engine;
    struct Row {
        std::u16string text1, text2;
        Diffs expected;
    };
    const Row rows[] = {
        {u"a\U0001F600b",
         u"a\U0001F601b",
         {{Operation::equal, u"a"},
          {Operation::deletion, u"\U0001F600"},
          {Operation::insertion, u"\U0001F601"},
          {Operation::equal, u"b"}}},
        {u"\U0001F600", u"\U0001F601", {{Operation::deletion, u"\U0001F600"}, {Operation::insertion, u"\U0001F601"}}},
        {u"abc", u"abd", {{Operation::equal, u"ab"}, {Operation::deletion, u"c"}, {Operation::insertion, u"d"}}},
    };
    for (const auto& row : rows) {
        Diffs diffs = engine.diffMain(row.text1, row.text2);
        engine.diffCleanupSplitSurrogates(diffs);
        EXPECT_EQ(diffs, row.expected);
    }
}

TEST(DiffMatchPatch, TimedOutDiffIsStillValid) {
    // Two long texts with little in common: the time-out cuts the search short, yet the diff must still
    // rebuild both texts.
    Text text1;
    Text text2;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        text1 += static_cast<char16_t>(u'a' + (state >> 16) % 26);
        state = state * 1103515245u + 12345u;
        text2 += static_cast<char16_t>(u'a' + (state >> 16) % 26);
    }
    DiffMatchPatch::Settings settings;
    settings.diffTimeout = 0.01;
    DiffMatchPatch engine(settings);
    Diffs diffs = engine.diffMain(text1, text2);
    EXPECT_EQ(text1Of(diffs), text1);
    EXPECT_EQ(text2Of(diffs), text2);
}

TEST(DiffMatchPatch, LongPatternIsRefusedInsteadOfOverflowingTheBitMask) {
    DiffMatchPatch engine;
    Text text(200, u'a');
    Text pattern(70, u'a');
    pattern.push_back(u'b');
    EXPECT_THROW(engine.matchMain(text, pattern, 0), std::length_error);
}

}  // namespace
}  // namespace quoril::TextMerge
