#include "ApplicationStore/Helpers/StringHelpers.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"

namespace quoril::ApplicationStore {
namespace {

class StringHelpersTest : public Testing::ShippedAndGermanTexts {};

TEST(StringHelpers, FileAndLinkNames) {
    struct Case {
        std::string text;
        std::string fileName;
    };
    for (const auto& [text, expected] : std::initializer_list<Case>{
             {"  Note: draft  ", "Note - draft"},
             {"a:b", "a - b"},
             {"a/b*c<d＜e>f＞g|h", "a_b_c_d_e_f_g_h"},
             {"say \"hi\"", "say 'hi'"},
             {" ends with a break\n", "ends with a break"},
             {"keeps ? and \\ as they are", "keeps ? and \\ as they are"},
         }) {
        EXPECT_EQ(normalizedFileName(text), expected) << text;
    }
    EXPECT_EQ(normalizedLinkName("  \tTitle\nrest\r\n"), "Titlerest");
}

TEST(StringHelpers, FirstNonEmptyLine) {
    EXPECT_EQ(firstNonEmptyLine("\n\n   \n  word  \nnext"), "word");
    EXPECT_EQ(firstNonEmptyLine(" \t "), std::nullopt);
    EXPECT_EQ(firstNonEmptyLine(" one\r\ntwo "), "one\r\ntwo");
    EXPECT_EQ(firstNonEmptyLine("héllo wörld", 4), "héll");
    // Astral emoji count as one character each.
    EXPECT_EQ(firstNonEmptyLine("😀😀😀", 2), "😀😀");
}

TEST_F(StringHelpersTest, NoteNames) {
    EXPECT_EQ(noteName(""), "Note");
    EXPECT_EQ(noteName("", "Default"), "Default");
    EXPECT_EQ(noteName(std::string(300, 'a')), std::string(256, 'a'));
    EXPECT_EQ(noteName("\n  First line \nSecond"), "First line");
}

TEST(StringHelpers, EmailAddresses) {
    for (const char* valid : {"someone@example.com", "SomeOne@Example.COM", "первый@example.рф",
                              "a.b+c@sub.example.org", "\"quoted\"@example.com", "x@[192.168.0.1]"}) {
        EXPECT_TRUE(isValidEmail(valid)) << valid;
    }
    for (const char* invalid : {"@example.com", "someone@", "someone@localhost", "someone@exämple.com",
                                "someone@example.com trailing", "", "a@b@c.com"}) {
        EXPECT_FALSE(isValidEmail(invalid)) << invalid;
    }
    // A label with a non-ASCII letter at its ends is accepted.
    EXPECT_TRUE(isValidEmail("someone@ä.example.com"));
}

TEST(StringHelpers, PaddingWordsAndRemovals) {
    EXPECT_EQ(addingBase64Padding("abcde"), "abcde===");
    EXPECT_EQ(addingBase64Padding("abcd"), "abcd");
    EXPECT_EQ(addingBase64Padding(""), "");
    EXPECT_EQ(addingBase64Padding("é"), "é==");

    EXPECT_FALSE(wordCount("two words", 2));
    EXPECT_TRUE(wordCount("now three words", 2));
    EXPECT_TRUE(wordCount(" ", 0));
    EXPECT_FALSE(wordCount("", 0));
    EXPECT_FALSE(wordCount("... , !", 0 + 1));

    EXPECT_EQ(removingAllNewlines("a\nb\r\nc\u2028d"), "abcd");
    EXPECT_EQ(removingAllWhitespaceAndNewlines(" a\tb\u00A0c\n d "), "abcd");

    EXPECT_EQ(nonEmptyStringOrNil(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(nonEmptyStringOrNil(std::optional<std::string>("")), std::nullopt);
    EXPECT_EQ(nonEmptyStringOrNil(std::string_view("x")), "x");
    EXPECT_TRUE(isEmpty(std::nullopt));
    EXPECT_TRUE(isEmpty(std::optional<std::string>("")));
}

}  // namespace
}  // namespace quoril::ApplicationStore
