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
    EXPECT_EQ(JSON::decode("9007199254740993").integerValue(), 9007199254740992);
    EXPECT_EQ(JSON::decode("-5.7").integerValue(), -5);
    EXPECT_EQ(JSON::decode("18446744073709551616").integerValue(), std::nullopt);
}

TEST(JSONCoding, RejectsWhatIsNotJSON) {
    for (std::string_view text : {"", "{", "[1,]", "{\"a\" 1}", "tru", "01", "NaN", "Infinity", "1e400", "-1e400",
                                  "[1] x", "\"\xFF\"", "'a'", "{\"a\":1,}", "/* c */ 1"})
        EXPECT_EQ(decodingFailure(text), JSON::Error::Case::dataCorrupted) << text;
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
