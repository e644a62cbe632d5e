#include "JSON/JSON.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace quoril {
namespace {

JSON::Error::Case decodingFailure(std::string_view text) {
    try {
        JSON::decode(text);
    } catch (const JSON::Error& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "decoded " << text;
    return JSON::Error::Case::invalidValue;
}

TEST(JSONCoding, EncodingMatchesPythonsCanonicalForm) {
    std::ifstream file(QUORIL_TEST_DATA "/documents.txt");
    std::string input, expected;
    int documents = 0;
    while (std::getline(file, input)) {
        if (input.starts_with("#")) continue;
        ASSERT_TRUE(std::getline(file, expected));
        SCOPED_TRACE(input);
        JSON value = JSON::decode(input);
        EXPECT_EQ(value.encode(), expected);
        EXPECT_EQ(JSON::decode(expected), value);
        ++documents;
    }
    EXPECT_GE(documents, 9);
}

TEST(JSONCoding, DecodesEachKindAsWritten) {
    JSON value = JSON::decode(R"({"a": true, "b": 1, "c": 1.5, "d": "x", "e": null, "f": [1, "y", null]})");
    EXPECT_EQ(
        value,
        JSON::dictionary(
            {{"a", true}, {"b", 1}, {"c", 1.5}, {"d", "x"}, {"e", nullptr}, {"f", JSON::array({1, "y", nullptr})}}));
    EXPECT_EQ(value.find("a")->kind(), JSON::Kind::boolean);
    EXPECT_EQ(value.find("b")->kind(), JSON::Kind::number);
    EXPECT_NE(*value.find("a"), *value.find("b"));
    EXPECT_EQ(JSON::decode("-5.7").integerValue(), -5);
    // A byte order mark may lead the text.
    EXPECT_EQ(JSON::decode("\xEF\xBB\xBF[1]"), JSON::array({1}));
    EXPECT_EQ(JSON::decode("\"\\ud83d\\ude00\""), "\xF0\x9F\x98\x80");
}

// Integer literals that fit in 64 bits are kept exactly; those beyond become doubles, which integer readers
// refuse. Each text encodes as given in the last column, and that text decodes to an equal value.
TEST(JSONCoding, IntegerLiteralsReadExactlyWithinTheSigned64BitRange) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::string_view text;
        bool isInteger;
        std::optional<std::int64_t> integer;
        std::string_view encoded;
    };
    const Row rows[] = {
        {"9007199254740991", true, 9007199254740991, "9007199254740991"},
        {"9007199254740992", true, 9007199254740992, "9007199254740992"},
        {"9007199254740993", true, 9007199254740993, "9007199254740993"},
        {"-9007199254740992", true, -9007199254740992, "-9007199254740992"},
        {"-9007199254740993", true, -9007199254740993, "-9007199254740993"},
        {"9223372036854775807", true, int64Max, "9223372036854775807"},
        {"9223372036854775808", false, std::nullopt, "9223372036854775808"},
        {"-9223372036854775808", true, int64Min, "-9223372036854775808"},
        {"-9223372036854775809", false, std::nullopt, "-9.223372036854776e+18"},
        {"18446744073709551616", false, std::nullopt, "18446744073709551616"},
        {"-18446744073709551617", false, std::nullopt, "-18446744073709551616"},
        {"1.0", false, 1, "1"},
        {"1e2", false, 100, "100"},
        {"-0", true, 0, "0"},
        {"-0.0", false, 0, "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        JSON value = JSON::decode(row.text);
        EXPECT_EQ(value.kind(), JSON::Kind::number);
        EXPECT_EQ(value.isInteger(), row.isInteger);
        EXPECT_EQ(value.integerValue(), row.integer);
        EXPECT_EQ(value.encode(), row.encoded);
        JSON again = JSON::decode(row.encoded);
        EXPECT_EQ(again, value);
        EXPECT_EQ(again.hash(), value.hash());
        // Inside an object, as records read their members.
        JSON object = JSON::decode("{\"n\":" + std::string(row.text) + "}");
        EXPECT_EQ(object.intValue("n"), row.integer);
    }
}

TEST(JSONCoding, RejectsWhatIsNotJSON) {
    for (std::string_view text : {"", "{", "[1,]", "{\"a\" 1}", "tru", "01", "NaN", "Infinity", "1e400", "-1e400",
                                  "[1] x", "\"\xFF\"", "'a'", "{\"a\":1,}", "/* c */ 1"})
        EXPECT_EQ(decodingFailure(text), JSON::Error::Case::dataCorrupted) << text;
    // Lone surrogates (escaped or encoded), a leading zero before a fraction, a raw control character.
    for (std::string_view text :
         {"\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xED\xA0\x80\"", "01.5", "[\"\x01\"]"})
        EXPECT_EQ(decodingFailure(text), JSON::Error::Case::dataCorrupted) << text;
    EXPECT_EQ(decodingFailure(std::string_view("[1]\0", 4)), JSON::Error::Case::dataCorrupted);
    // An empty view without a buffer, as an empty message frame gives it.
    EXPECT_EQ(decodingFailure(std::string_view()), JSON::Error::Case::dataCorrupted);
}

TEST(JSONCoding, DecodingNestingIsBounded) {
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    JSON deepest = JSON::decode(nested(JSON::maximumDepth));
    EXPECT_TRUE(deepest.isArray());
    EXPECT_EQ(decodingFailure(nested(JSON::maximumDepth + 1)), JSON::Error::Case::dataCorrupted);
    // Far deeper text fails the same way without exhausting the stack.
    EXPECT_EQ(decodingFailure(nested(1'000'000)), JSON::Error::Case::dataCorrupted);
    std::string objects;
    for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
    EXPECT_EQ(decodingFailure(objects + "1" + std::string(100'000, '}')), JSON::Error::Case::dataCorrupted);
}

TEST(JSONCoding, NonFiniteNumbersCannotBeEncoded) {
    EXPECT_EQ(JSON(3).encode(), "3");
    for (double number :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        try {
            JSON::array({1, JSON::dictionary({{"n", number}})}).encode();
            ADD_FAILURE() << number;
        } catch (const JSON::Error& error) {
            EXPECT_EQ(error.errorCase(), JSON::Error::Case::invalidValue);
        }
    }
    EXPECT_EQ(JSON::array({std::nan(""), -std::numeric_limits<double>::infinity()}).description(), "[nan,-inf]");
}

// What the encoder writes, the decoder reads: text that is not UTF-8 is refused instead of written.
TEST(JSONCoding, TextThatIsNotUTF8CannotBeEncoded) {
    for (std::string_view text : {"\xFF", "name\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80z"}) {
        std::string bad(text);
        for (const JSON& value :
             {JSON(bad), JSON::array({1, JSON::dictionary({{"name", bad}})}), JSON::dictionary({{bad, 1}})}) {
            try {
                value.encode();
                ADD_FAILURE() << "encoded " << value.description();
            } catch (const JSON::Error& error) {
                EXPECT_EQ(error.errorCase(), JSON::Error::Case::invalidValue);
            }
        }
    }
    for (std::string_view text : {"caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", ""}) {
        JSON value = JSON::dictionary({{text, std::string(text)}});
        EXPECT_EQ(JSON::decode(value.encode()), value) << text;
    }
}

}  // namespace
}  // namespace quoril
