#include "Base32/Base32.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace quoril {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(Base32, MatchesCoreutilsBothWays) {
    auto rows = testing::readRows(QUORIL_TEST_DATA "/vectors.txt");
    ASSERT_GT(rows.size(), 20u);
    for (const auto& row : rows) {
        Data bytes = testing::bytesFromHex(row[0]);
        const std::string& text = row[1];
        SCOPED_TRACE(text);
        EXPECT_EQ(Base32::encode(bytes), text);
        EXPECT_EQ(Base32::decode(text), bytes);
        EXPECT_EQ(Base32::decode(lowercased(text)), bytes);
        std::string unpadded = text.substr(0, text.find('='));
        EXPECT_EQ(Base32::decode(unpadded), bytes);
    }
}

TEST(Base32, AcceptsAnyPaddingAndEitherCase) {
    for (std::string_view text : {"MY======", "MY=", "MY", "my", "mY"}) EXPECT_EQ(Base32::decode(text), Data{'f'});
    EXPECT_EQ(Base32::decode("========"), Data{});
    EXPECT_EQ(Base32::decode("="), Data{});
}

TEST(Base32, RejectsWithTheFirstFaultOfTheText) {
    using Case = Base32::Error::Case;
    struct Row {
        std::string_view text;
        Case expected;
    };
    const Row rows[] = {
        {"M", Case::incompleteBlock},
        {"MZX", Case::incompleteBlock},
        {"MZXW6Y", Case::incompleteBlock},
        {"MZXW6YTBM", Case::incompleteBlock},
        {"M1======", Case::nonAlphabetCharacter},
        {"MY==M===", Case::nonAlphabetCharacter},
        {"M8", Case::nonAlphabetCharacter},
        {"MZ X====", Case::nonAlphabetCharacter},
        {"M Y=====", Case::incompleteBlock},        // the length is checked before any character
        {"M\xC3\xA9", Case::nonAlphabetCharacter},  // "é" is not ASCII, even at an impossible length
        {"MZ======", Case::strayBits},
        {"MZXR====", Case::strayBits},
        {"MZXW7===", Case::strayBits},
        {"MZXW6YR=", Case::strayBits},
        // The first bad group decides: an alphabet fault in the first beats stray bits in the last.
        {"M1XW6YTBMZ", Case::nonAlphabetCharacter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        try {
            Base32::decode(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const Base32::Error& error) {
            EXPECT_EQ(error.errorCase(), row.expected);
        }
    }
}

}  // namespace
}  // namespace quoril
