#include "Identifier/Identifier.hpp"

#include "Support/DataFile.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quoril {
namespace {

using namespace std::literals;

Identifier::Error::Case rejectionOf(std::string_view text) {
    try {
        Identifier::fromBase64URLEncoded(text);
    } catch (const Identifier::Error& error) {
        EXPECT_EQ(error.text(), text);
        return error.errorCase();
    }
    ADD_FAILURE() << "accepted " << text;
    return Identifier::Error::Case::unsafePathComponent;
}

TEST(Identifier, NewIdentifiersAreTwentyTwoURLSafeCharacters) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Identifier identifier = Identifier::random(16);
        const std::string& text = identifier.base64URLEncodedString();
        EXPECT_EQ(text.size(), 22u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(identifier.data().size(), 16u);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Identifier::random(0).base64URLEncodedString(), "");
}

TEST(Identifier, UUIDBytesMatchPython) {
    auto rows = testing::readRows(QUORIL_TEST_DATA "/uuids.txt");
    ASSERT_GT(rows.size(), 5u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        Data bytes = testing::bytesFromHex(row[1]);
        Identifier identifier(bytes);
        EXPECT_EQ(identifier.base64URLEncodedString(), row[2]);
        EXPECT_EQ(identifier.description(), row[2]);
        EXPECT_EQ(identifier.data(), bytes);
        EXPECT_EQ(Identifier::fromBase64URLEncoded(row[2]), identifier);
    }
    EXPECT_EQ(Identifier(Data{}).base64URLEncodedString(), "");
}

TEST(Identifier, TextsFromOutsideAreCheckedAndKeptUnchanged) {
    for (std::string_view text : {"", "AA", "AAA", "AAAA", "ab+/", "ab-_", "QQ==", "QQ="}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(Identifier::fromBase64URLEncoded(text).base64URLEncodedString(), text);
    }
    EXPECT_TRUE(Identifier::fromBase64URLEncoded("").data().empty());
    for (std::string_view text : {"A", "AB!C", "AB C", "AB\nCD", "AAAAA"})
        EXPECT_EQ(rejectionOf(text), Identifier::Error::Case::invalidBase64URLEncodedString);

    // The same bytes in two alphabets are two identifiers: identity is the text.
    Identifier standard = Identifier::fromBase64URLEncoded("ab+/");
    Identifier url = Identifier::fromBase64URLEncoded("ab-_");
    EXPECT_EQ(standard.data(), url.data());
    EXPECT_NE(standard, url);
    EXPECT_NE(std::hash<Identifier>()(standard), std::hash<Identifier>()(url));
}

TEST(Identifier, OrdersByTheBytesOfTheText) {
    std::vector<std::string_view> ascending = {"-x", "0x", "Ax", "_x", "ax"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto lower = Identifier::fromBase64URLEncoded(ascending[i]);
        auto higher = Identifier::fromBase64URLEncoded(ascending[i + 1]);
        EXPECT_LT(lower, higher);
        EXPECT_GT(higher, lower);
    }
    EXPECT_LT(Identifier::fromBase64URLEncoded("ab"), Identifier::fromBase64URLEncoded("abc"));
    auto same = Identifier::fromBase64URLEncoded("ab");
    EXPECT_FALSE(same < same);
    EXPECT_TRUE(same <= same);
}

TEST(Identifier, OnlySafeTextsBecomePathComponents) {
    // Valid identifiers that would name another place in the file tree.
    for (std::string_view text : {"////", "AA//", "/AAA", "AA/A"}) {
        auto identifier = Identifier::fromBase64URLEncoded(text);
        try {
            identifier.pathComponent();
            ADD_FAILURE() << "accepted " << text;
        } catch (const Identifier::Error& error) {
            EXPECT_EQ(error.errorCase(), Identifier::Error::Case::unsafePathComponent);
            EXPECT_EQ(error.text(), text);
        }
    }
    EXPECT_THROW(Identifier(Data{}).pathComponent(), Identifier::Error);
    EXPECT_EQ(Identifier::fromBase64URLEncoded("ab-_").pathComponent(), "ab-_");

    for (std::string_view name : {""sv, "."sv, ".."sv, "/home/user"sv, "a/b"sv, "a/"sv, "a\0b"sv})
        EXPECT_FALSE(Identifier::isSafePathComponent(name)) << name;
    for (std::string_view name : {"...", ".hidden", "model-1.bin", "a b"})
        EXPECT_TRUE(Identifier::isSafePathComponent(name)) << name;
}

}  // namespace
}  // namespace quoril
