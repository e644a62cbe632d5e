#include "TextMerge/TextMerge.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quoril::TextMerge {
namespace {

// Merge results computed from the rules over an independent diff-and-patch implementation
// (Data/make_reference.py).
const nlohmann::json& reference() {
    static const nlohmann::json data = [] {
        std::ifstream file(QUORIL_TEST_DATA "/reference.json");
        return nlohmann::json::parse(file);
    }();
    return data;
}

TEST(TextMerge, ThreeWayMergeMatchesTheReference) {
    for (const auto& testCase : reference()["merges"]) {
        SCOPED_TRACE(testCase["name"].get<std::string>());
        EXPECT_EQ(threeWayMerge(testCase["old"], testCase["new"], testCase["base"]),
                  testCase["result"].get<std::string>());
    }
}

TEST(TextMerge, AdditiveUnionMatchesTheReference) {
    for (const auto& testCase : reference()["unions"]) {
        SCOPED_TRACE(testCase.dump());
        EXPECT_EQ(additiveUnionText(testCase["remote"], testCase["local"]), testCase["result"].get<std::string>());
    }
    EXPECT_EQ(additiveUnionText("abc", "abd"), "abcd");
}

TEST(TextMerge, ShortcutsReturnNewUnchanged) {
    // Only new changed, or both made the same change: new comes back as it is, whatever it holds.
    std::string odd = "line\r\n\xff tail";
    EXPECT_EQ(threeWayMerge("base", odd, "base"), odd);
    EXPECT_EQ(threeWayMerge(odd, odd, "base"), odd);
}

TEST(TextMerge, TieGoesToTheCandidateBuiltOnNew) {
    // Each side adds one line: both candidates hold both additions.
    EXPECT_EQ(threeWayMerge("A\nX\nB\nC", "A\nB\nC\nY", "A\nB\nC"), "A\nX\nB\nC\nY");
    // new equal to base: both candidates are old.
    EXPECT_EQ(threeWayMerge("A\nB!\nC", "A\nB\nC", "A\nB\nC"), "A\nB!\nC");
}

// Inputs a fuzzer's property caught (Data/split-surrogates.txt): characters outside the Basic Multilingual
// Plane that share their first UTF-16 unit. Both results keep every character whole.
TEST(TextMerge, CharactersSharingASurrogateStayWhole) {
    std::ifstream file(QUORIL_TEST_DATA "/split-surrogates.txt");
    std::string remote, local, united;
    ASSERT_TRUE(std::getline(file, remote) && std::getline(file, local) && std::getline(file, united));
    EXPECT_EQ(additiveUnionText(remote, local), united);
    EXPECT_EQ(additiveUnionText("a\U0001F600b", "a\U0001F601b"), "a\U0001F600\U0001F601b");
    EXPECT_EQ(threeWayMerge("x\U0001F601", "y\U0001F600", "x\U0001F600"), "y\U0001F601");
}

TEST(TextMerge, InvalidUTF8IsReadAsReplacementCharacters) {
    EXPECT_EQ(additiveUnionText("ab\xff", "ab"), "ab\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quoril::TextMerge
