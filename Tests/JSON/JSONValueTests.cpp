#include "JSON/JSON.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace quoril {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(JSONValue, TypedViewsNeverCrossKinds) {
    JSON number(1), boolean(true), text("1"), null;
    EXPECT_EQ(number.doubleValue(), 1.0);
    EXPECT_FALSE(number.boolValue());
    EXPECT_FALSE(number.stringValue());
    EXPECT_EQ(boolean.boolValue(), true);
    EXPECT_FALSE(boolean.doubleValue());
    EXPECT_FALSE(boolean.integerValue());
    EXPECT_FALSE(text.integerValue());
    EXPECT_FALSE(text.boolValue());
    EXPECT_EQ(*text.stringValue(), "1");
    EXPECT_EQ(JSON('x'), JSON("x"));
    EXPECT_EQ(JSON(std::uint8_t{7}), JSON(7.0));
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isObject());
    EXPECT_TRUE(JSON::array().isArray());
    EXPECT_TRUE(JSON::dictionary().isObject());
    EXPECT_NE(number, boolean);
    EXPECT_NE(text, number);
}

TEST(JSONValue, IntegerViewTruncatesAndRefusesNumbersWithoutAnIntegerForm) {
    struct Row {
        double number;
        std::optional<std::int64_t> integer;
    };
    const Row rows[] = {
        {2.9, 2},
        {-2.9, -2},
        {9007199254740993.0, 9007199254740992},
        // A double at -2^63 may be a literal below the range rounded up to it: only the integer is exact.
        {-0x1p63, std::nullopt},
        {std::nextafter(-0x1p63, 0.0), std::numeric_limits<std::int64_t>::min() + 1024},
        {0x1p63, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {nan, std::nullopt},
        {infinity, std::nullopt},
        {-infinity, std::nullopt},
    };
    for (const auto& row : rows) {
        JSON value(row.number);
        EXPECT_EQ(value.integerValue(), row.integer) << row.number;
        EXPECT_EQ(JSON::dictionary({{"n", value}}).intValue("n"), row.integer);
        EXPECT_EQ(value == 0, row.integer == 0);
    }
    // The integer comparison truncates; the double comparison does not.
    EXPECT_TRUE(JSON(3.7) == 3);
    EXPECT_FALSE(JSON(3.7) == 3.0);
    EXPECT_FALSE(JSON(nan) == std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(JSON(1e19) == std::numeric_limits<std::uint64_t>::max());
}

TEST(JSONValue, IntegersAreKeptExactlyAndEqualDoublesOfTheSameValue) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t integer : {std::int64_t{0}, std::int64_t{9007199254740993}, int64Max, int64Min}) {
        JSON value(integer);
        EXPECT_TRUE(value.isInteger());
        EXPECT_EQ(value.kind(), JSON::Kind::number);
        EXPECT_EQ(value.integerValue(), integer);
        EXPECT_EQ(value.doubleValue(), static_cast<double>(integer));
        EXPECT_EQ(value.encode(), std::to_string(integer));
    }
    // An unsigned integer beyond the signed range is a double.
    JSON beyond(std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(beyond.isInteger());
    EXPECT_EQ(beyond.doubleValue(), 0x1p64);
    EXPECT_FALSE(beyond.integerValue());

    std::hash<JSON> hash;
    struct Row {
        JSON left, right;
        bool equal;
    };
    const Row rows[] = {
        {JSON(1), JSON(1.0), true},
        {JSON(0), JSON(-0.0), true},
        {JSON(-3), JSON(-3.0), true},
        {JSON(1), JSON(1.5), false},
        // 2^53 + 1 has no double: the nearest one is another number.
        {JSON(std::int64_t{9007199254740993}), JSON(9007199254740992.0), false},
        {JSON(std::int64_t{9007199254740992}), JSON(9007199254740992.0), true},
        {JSON(int64Max), JSON(0x1p63), false},
        {JSON(int64Min), JSON(-0x1p63), true},
        {JSON::array({1, 2}), JSON::array({1.0, 2.0}), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left.description() + " vs " + row.right.description());
        EXPECT_EQ(row.left == row.right, row.equal);
        EXPECT_EQ(row.right == row.left, row.equal);
        if (row.equal) {
            EXPECT_EQ(hash(row.left), hash(row.right));
        }
    }
    EXPECT_TRUE(JSON(std::int64_t{9007199254740992}) == 9007199254740992.0);
    EXPECT_FALSE(JSON(std::int64_t{9007199254740993}) == 9007199254740992.0);
}

TEST(JSONValue, DictionaryKeepsOneMemberPerKeyInKeyOrder) {
    JSON::Dictionary members({{"b", 1}, {"a", 2}, {"\xC3\xA9", 3}, {"B", 4}, {"b", 5}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
    EXPECT_EQ(members.find(std::string_view("b"))->second, 5);  // the later of a repeated key
    EXPECT_EQ(members.find("c"), members.end());
    EXPECT_TRUE(members.contains("\xC3\xA9"));

    EXPECT_FALSE(members.emplace("a", 9).second);
    EXPECT_EQ(members.find("a")->second, 2);
    EXPECT_TRUE(members.emplace("0", 0).second);
    members.insert_or_assign("a", 7);
    members.insert_or_assign("zz", 8);
    EXPECT_EQ(members.erase("B"), 1u);
    EXPECT_EQ(members.erase("B"), 0u);
    keys.clear();
    for (const auto& [key, value] : members) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "a", "b", "zz", "\xC3\xA9"}));
    EXPECT_EQ(JSON::dictionary(members).encode(), "{\"0\":0,\"a\":7,\"b\":5,\"zz\":8,\"\xC3\xA9\":3}");

    // Many members out of order, each key twice: sorted, and the later of each pair kept.
    std::vector<JSON::Dictionary::value_type> many;
    for (int i = 0; i < 60; ++i) many.emplace_back("k" + std::to_string(100 - i % 30), i);
    JSON::Dictionary sorted(std::move(many));
    ASSERT_EQ(sorted.size(), 30u);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](const auto& left, const auto& right) { return left.first < right.first; }));
    for (int i = 30; i < 60; ++i) EXPECT_EQ(sorted.find("k" + std::to_string(100 - i % 30))->second, i);
}

TEST(JSONValue, KeyedReadsTellAStoredNullFromAMissingKey) {
    JSON json = JSON::dictionary({{"a", nullptr}, {"n", 5.7}, {"s", "x"}, {"b", false}});
    ASSERT_TRUE(json.find("a"));
    EXPECT_TRUE(json.find("a")->isNull());
    EXPECT_FALSE(json.stringValue("a"));
    EXPECT_FALSE(json.intValue("a"));
    EXPECT_FALSE(json.boolValue("a"));
    EXPECT_FALSE(json.find("missing"));
    EXPECT_FALSE(json.intValue("missing"));
    EXPECT_EQ(json.intValue("n"), 5);
    EXPECT_EQ(json.doubleValue("n"), 5.7);
    EXPECT_FALSE(json.intValue("s"));
    EXPECT_FALSE(json.doubleValue("b"));  // a boolean is never read as a number
    EXPECT_EQ(json.boolValue("b"), false);
    EXPECT_FALSE(json.boolValue("n"));

    // Lookups through nested values, and on values that are not dictionaries.
    JSON nested = JSON::dictionary({{"a", JSON::dictionary({{"b", "x"}})}});
    EXPECT_EQ(*nested.find("a")->find("b"), "x");
    EXPECT_FALSE(JSON::dictionary({{"a", 1}}).find("a")->find("b"));
    EXPECT_FALSE(JSON("text").find("a"));
    EXPECT_FALSE(JSON::array({1}).intValue("0"));
}

TEST(JSONValue, WritesChangeOnlyDictionariesAndAbsentStoresNull) {
    JSON json = JSON::dictionary({{"a", 1}});
    json.set("a", std::optional<std::int64_t>());
    EXPECT_EQ(json, JSON::dictionary({{"a", nullptr}}));
    EXPECT_EQ(json.removeValue("a"), JSON());
    EXPECT_EQ(json, JSON::dictionary());
    EXPECT_FALSE(json.removeValue("a"));
    json.set("b", std::optional<std::string>("x"));
    EXPECT_EQ(json, JSON::dictionary({{"b", "x"}}));

    for (JSON other : {JSON(), JSON("s"), JSON::array({1}), JSON(2)}) {
        JSON before = other;
        other.set("k", 1);
        EXPECT_FALSE(other.removeValue("k"));
        EXPECT_EQ(other, before);
    }
}

TEST(JSONValue, PositionalAccessStaysInsideTheArray) {
    JSON json = JSON::array({10, 20});
    EXPECT_EQ(*json.element(1), 20);
    EXPECT_FALSE(json.element(2));
    EXPECT_FALSE(json.element(-1));
    json.setElement(0, nullptr);
    EXPECT_EQ(json, JSON::array({nullptr, 20}));
    json.setElement(2, 30);
    json.setElement(-1, 30);
    EXPECT_EQ(json, JSON::array({nullptr, 20}));
    EXPECT_FALSE(JSON::dictionary({{"0", 1}}).element(0));
}

TEST(JSONValue, CopiesAreIndependent) {
    JSON original = JSON::dictionary({{"list", JSON::array({1, 2})}, {"k", "v"}});
    JSON copy = original;
    copy.set("k", "changed");
    JSON list = *copy.find("list");
    list.setElement(0, 99);
    copy.set("list", list);
    EXPECT_EQ(*original.stringValue("k"), "v");
    EXPECT_EQ(*original.find("list"), JSON::array({1, 2}));
    EXPECT_EQ(*copy.find("list"), JSON::array({99, 2}));

    // Threads changing their own copies of one shared value see only their own changes.
    std::vector<std::thread> threads;
    std::vector<char> intact(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([original, t, &intact]() mutable {
            for (int i = 0; i < 2000; ++i) original.set("k", t * 10000 + i);
            intact[t] = original == JSON::dictionary({{"list", JSON::array({1, 2})}, {"k", t * 10000 + 1999}});
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(intact, std::vector<char>(4, true));
    EXPECT_EQ(*original.stringValue("k"), "v");
}

TEST(JSONValue, DictionaryLiteralKeepsTheLaterOfARepeatedKey) {
    JSON json = JSON::dictionary({{"k", 1}, {"k", 2}});
    EXPECT_EQ(json.dictionaryValue()->size(), 1u);
    EXPECT_EQ(json.intValue("k"), 2);
}

TEST(JSONValue, EqualityAndHashing) {
    std::hash<JSON> hash;
    struct Row {
        JSON left, right;
        bool equal;
    };
    const Row rows[] = {
        {JSON(0.0), JSON(-0.0), true},
        {JSON(nan), JSON(nan), false},
        {JSON::array({nan}), JSON::array({nan}), false},
        {JSON::dictionary({{"a", 1}, {"b", 2}}), JSON::dictionary({{"b", 2}, {"a", 1}}), true},
        {JSON::array({1, 2}), JSON::array({2, 1}), false},
        {JSON::dictionary({{"a", 1}}), JSON::dictionary({{"a", 1}, {"b", nullptr}}), false},
        // Canonically equivalent texts: precomposed and combining forms, KELVIN SIGN and "K".
        {JSON("\xC3\xA9"), JSON("e\xCC\x81"), true},
        {JSON("\xE2\x84\xAA"), JSON("K"), true},
        {JSON::array({"caf\xC3\xA9"}), JSON::array({"cafe\xCC\x81"}), true},
        {JSON("e"), JSON("\xC3\xA9"), false},
        // Invalid UTF-8 is compared by its bytes: two different broken texts stay different.
        {JSON("\xFF"), JSON("\xFE"), false},
        {JSON(1), JSON(true), false},
        {JSON(), JSON(), true},
        {JSON(), JSON::dictionary(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left.description() + " vs " + row.right.description());
        EXPECT_EQ(row.left == row.right, row.equal);
        if (row.equal) {
            EXPECT_EQ(hash(row.left), hash(row.right));
        }
    }
    JSON nanValue(nan);
    EXPECT_NE(nanValue, nanValue);
    EXPECT_TRUE(JSON("\xC3\xA9") == "e\xCC\x81");
    EXPECT_TRUE(JSON() == nullptr);
    EXPECT_FALSE(JSON(0) == nullptr);
    EXPECT_TRUE(JSON(true) == true);
    EXPECT_FALSE(JSON(1) == true);
}

TEST(JSONValue, NestingIsBoundedWhenBuilding) {
    JSON value = 1;
    for (std::size_t level = 0; level < JSON::maximumDepth; ++level) value = JSON::array({value});
    EXPECT_EQ(value, value);  // 512 levels are fine
    try {
        JSON::array({value});
        ADD_FAILURE() << "built 513 levels";
    } catch (const JSON::Error& error) {
        EXPECT_EQ(error.errorCase(), JSON::Error::Case::tooDeeplyNested);
    }
    JSON holder = JSON::dictionary();
    EXPECT_THROW(holder.set("deep", value), JSON::Error);
    EXPECT_EQ(holder, JSON::dictionary());
    JSON list = JSON::array({1});
    EXPECT_THROW(list.setElement(0, value), JSON::Error);
    EXPECT_EQ(list, JSON::array({1}));
}

}  // namespace
}  // namespace quoril
