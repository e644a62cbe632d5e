#include "Bytes/Bytes.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

namespace quoril {
namespace {

TEST(Bytes, HexMatchesPythonInBothCases) {
    auto rows = testing::readRows(QUORIL_TEST_DATA "/hex.txt");
    ASSERT_GT(rows.size(), 5u);
    for (const auto& row : rows) {
        Bytes bytes(testing::bytesFromHex(row[0]));
        EXPECT_EQ(bytes.hexEncodedString(), row[0]);
        EXPECT_EQ(bytes.description(), row[0]);
        EXPECT_EQ(Bytes::fromHexEncoded(row[0]), bytes);
        EXPECT_EQ(Bytes::fromHexEncoded(row[1]), bytes);
    }
    EXPECT_EQ(Bytes::fromHexEncoded("00Ff10"), Bytes({0x00, 0xFF, 0x10}));
}

TEST(Bytes, RejectsTextThatIsNotHexWithTheWholeText) {
    const std::string texts[] = {
        "abc",
        "0g",
        "0x10",
        "1 ",
        "\xEF\xBC\x90\xEF\xBC\x91",  // fullwidth 0 and 1
        "\xEF\xBC\xA1\xEF\xBD\x81",  // fullwidth A and a
        std::string("0\0", 2),
    };
    for (const auto& text : texts) {
        try {
            Bytes::fromHexEncoded(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const Bytes::DecodingError& error) {
            EXPECT_EQ(error.errorCase(), Bytes::DecodingError::Case::cannotDecodeHex);
            EXPECT_EQ(error.text(), text);
        }
    }
}

TEST(Bytes, RandomBytesHaveTheSizeAskedForAndDiffer) {
    EXPECT_TRUE(Bytes::random(0).rawValue().empty());
    Bytes first = Bytes::random(16), second = Bytes::random(16);
    EXPECT_EQ(first.rawValue().size(), 16u);
    EXPECT_NE(first, second);
    // A large request is filled completely (the kernel may hand out less per call).
    Bytes large = Bytes::random(1 << 20);
    ASSERT_EQ(large.rawValue().size(), 1u << 20);
    std::size_t zeros = std::count(large.rawValue().begin() + (1 << 19), large.rawValue().end(), 0);
    EXPECT_LT(zeros, 4096u);
}

TEST(Bytes, EqualityAndHashingFollowTheBytes) {
    std::hash<Bytes> hash;
    EXPECT_EQ(Bytes({1, 2}), Bytes({1, 2}));
    EXPECT_EQ(hash(Bytes({1, 2})), hash(Bytes({1, 2})));
    EXPECT_NE(Bytes({0}), Bytes({0, 0}));
    EXPECT_NE(hash(Bytes({0})), hash(Bytes({0, 0})));
}

}  // namespace
}  // namespace quoril
