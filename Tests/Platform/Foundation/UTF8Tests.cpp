#include "Platform/Foundation/UTF8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quoril {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

std::string replaced(std::string_view prefix, int count, std::string_view suffix = {}) {
    std::string text(prefix);
    for (int i = 0; i < count; ++i) text += replacement;
    return text + std::string(suffix);
}

TEST(UTF8, RepairingReplacesEachMaximalIllFormedPartOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xFF", replaced("", 1)},
        {"name\xC3", replaced("name", 1)},
        {"\xE2\x82z", replaced("", 1, "z")},  // a truncated sequence is one part
        {"\xF0\x9F\x98", replaced("", 1)},
        {"\xC0\xAF", replaced("", 2)},          // an overlong form: no byte starts a sequence
        {"\xED\xA0\x80", replaced("", 3)},      // a surrogate
        {"\xF4\x90\x80\x80", replaced("", 4)},  // past U+10FFFF
        {"a\x80\x80z", replaced("a", 2, "z")},
    };
    for (const auto& [text, expected] : cases) {
        std::string repaired = repairedUTF8(text);
        EXPECT_EQ(repaired, expected) << text;
        EXPECT_TRUE(isValidUTF8(repaired)) << text;
        EXPECT_EQ(isValidUTF8(text), text == expected) << text;
    }
}

}  // namespace
}  // namespace quoril
