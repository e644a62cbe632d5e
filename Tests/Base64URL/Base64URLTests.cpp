#include "Base64URL/Base64URL.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

namespace quoril {
namespace {

using testing::bytesFromHex;

Data ascii(std::string_view text) {
    return Data(text.begin(), text.end());
}

TEST(Base64URL, MatchesPythonsEncodingBothWays) {
    auto rows = testing::readRows(QUORIL_TEST_DATA "/vectors.txt");
    ASSERT_GT(rows.size(), 40u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        Data bytes = bytesFromHex(row[0]);
        const std::string& standard = row[1];
        const std::string& url = row[2];
        SCOPED_TRACE(url);
        EXPECT_EQ(base64URLEncodedString(bytes), url);
        EXPECT_EQ(base64URLEncodedData(bytes), ascii(url));
        EXPECT_EQ(base64URLDecoded(url), bytes);
        EXPECT_EQ(base64URLDecoded(std::span<const std::uint8_t>(ascii(url))), bytes);
        // The standard alphabet with its padding reads too.
        EXPECT_EQ(base64URLDecoded(standard), bytes);
    }
}

TEST(Base64URL, DecodingAcceptsPartialPaddingAndRejectsImpossibleTexts) {
    struct Row {
        std::string_view text;
        std::optional<Data> bytes;
    };
    const Row rows[] = {
        {"-_8", Data{0xFB, 0xFF}},
        {"-_8=", Data{0xFB, 0xFF}},
        {"+/8=", Data{0xFB, 0xFF}},
        {"", Data{}},
        {"QQ", Data{0x41}},
        {"QQ=", Data{0x41}},
        {"QQ==", Data{0x41}},
        {"QUI", Data{0x41, 0x42}},
        {"QUJD", Data{0x41, 0x42, 0x43}},
        {"QR", Data{0x41}},  // leftover low bits are ignored, as standard decoders do
        {"Q", std::nullopt},
        {"QUJDR", std::nullopt},
        {"Q===", std::nullopt},
        {"QQ===", std::nullopt},
        {"====", std::nullopt},
        {"=", std::nullopt},
        {"QQ=A", std::nullopt},
        {"QU JD", std::nullopt},
        {"QUJD\n", std::nullopt},
        {"QUJ!", std::nullopt},
        {"QUJ.", std::nullopt},
        {"QUJ\xC3\xA9", std::nullopt},
        {std::string_view("QU\0D", 4), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(base64URLDecoded(row.text), row.bytes);
        EXPECT_EQ(base64URLDecoded(std::span<const std::uint8_t>(ascii(row.text))), row.bytes);
    }
}

TEST(Base64URL, ThirtyTwoBytesTakeFortyThreeCharactersAndComeBack) {
    Data bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 250);
    std::string text = base64URLEncodedString(bytes);
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(base64URLDecoded(text), bytes);
}

}  // namespace
}  // namespace quoril
