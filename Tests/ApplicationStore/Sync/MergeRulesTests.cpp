#include "ApplicationStore/Sync/Merge.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentLink;

std::optional<std::string> text(const char* value) {
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(MergeRules, FieldRuleWithAbsentValues) {
    // nullptr stands for absent (an optional without a value, or no base).
    struct Case {
        const char* base;
        const char* local;
        const char* remote;
        const char* expected;
    };
    const Case cases[] = {
        {"b", "b", "r", "r"},          // only remote changed
        {"b", "l", "b", "l"},          // only local changed
        {"b", "l", "r", "r"},          // both changed
        {"b", "b", "b", "b"},          // neither
        {nullptr, "l", "r", "r"},      // no base: a present remote wins
        {nullptr, "l", nullptr, "l"},  // no base: an absent remote leaves local
        {"b", "l", nullptr, nullptr},  // the remote removed the value
        {"b", nullptr, "b", nullptr},  // the local side removed it
        {nullptr, nullptr, "r", "r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "-") + (c.local ? c.local : "-") + (c.remote ? c.remote : "-"));
        EXPECT_EQ(Merge::optionalField(text(c.base), text(c.local), text(c.remote)), text(c.expected));
    }
    // A required field without a base takes the remote; a custom equality replaces ==.
    EXPECT_EQ(Merge::field<std::string>(std::nullopt, "l", "r"), "r");
    auto sameLength = [](const std::string& a, const std::string& b) { return a.size() == b.size(); };
    EXPECT_EQ(Merge::field<std::string>(std::string("bb"), "l", "rr", sameLength), "l");
    EXPECT_EQ(Merge::field<std::string>(std::string("bb"), "l", "rrr", sameLength), "rrr");
}

TEST(MergeRules, SetRule) {
    struct Case {
        std::string base, local, remote, expected;
    };
    const Case cases[] = {
        {"", "ab", "c", "cab"},    // no base: the union
        {"ab", "a", "abc", "ac"},  // removed locally, added remotely
        {"ab", "abd", "a", "ad"},  // removed remotely, added locally
        {"ab", "ab", "ab", "ab"},  // unchanged
        {"abc", "", "abc", ""},    // all removed locally
        {"a", "ab", "ab", "ab"},   // added on both sides once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + "|" + c.local + "|" + c.remote);
        auto list = [](const std::string& s) { return std::vector<char>(s.begin(), s.end()); };
        EXPECT_EQ(Merge::set(list(c.base), list(c.local), list(c.remote)), list(c.expected));
    }
}

TEST(MergeRules, JSONTable) {
    // One key "k" per row, in dictionaries beside a key "same" that nobody changes; absent is an empty text here.
    auto object = [](const std::optional<JSON>& value) {
        auto dictionary = JSON::dictionary({{"same", 1}});
        if (value) dictionary.set("k", *value);
        return dictionary;
    };
    struct Case {
        const char* label;
        std::optional<JSON> base, local, remote, expected;
    };
    const std::optional<JSON> absent;
    const Case cases[] = {
        {"both absent", JSON(1), absent, absent, absent},
        {"remote added", absent, absent, JSON(2), JSON(2)},
        {"remote added over null base", JSON(nullptr), absent, JSON(2), JSON(2)},
        {"local removal stays", JSON(2), absent, JSON(2), absent},
        {"remote change beats local removal", JSON(1), absent, JSON(2), JSON(2)},
        {"local added", absent, JSON(3), absent, JSON(3)},
        {"local value over null base stays", JSON(nullptr), JSON(3), absent, JSON(3)},
        {"remote removal wins over local change", JSON(1), JSON(3), absent, absent},
        {"both added, remote wins", absent, JSON(3), JSON(2), JSON(2)},
        {"both added, remote null keeps local", absent, JSON(3), JSON(nullptr), JSON(3)},
        {"only local changed", JSON(1), JSON(3), JSON(1), JSON(3)},
        {"only remote changed", JSON(1), JSON(1), JSON(2), JSON(2)},
        {"both changed, remote wins", JSON(1), JSON(3), JSON(2), JSON(2)},
        {"null base, both present", JSON(nullptr), JSON(3), JSON(2), JSON(2)},
        {"arrays are single values", JSON::array({1}), JSON::array({1, 2}), JSON::array({1}), JSON::array({1, 2})},
        {"nested dictionaries merge", JSON::dictionary({{"a", 1}, {"b", 1}}), JSON::dictionary({{"a", 2}, {"b", 1}}),
         JSON::dictionary({{"a", 1}, {"b", 3}}), JSON::dictionary({{"a", 2}, {"b", 3}})},
        {"nested without base", absent, JSON::dictionary({{"a", 2}}), JSON::dictionary({{"b", 3}}),
         JSON::dictionary({{"a", 2}, {"b", 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::json(object(c.base), object(c.local), object(c.remote)), object(c.expected));
    }
}

TEST(MergeRules, JSONOfOtherShapes) {
    struct Case {
        const char* label;
        std::optional<JSON> base;
        JSON local, remote, expected;
    };
    const Case cases[] = {
        {"no base: remote", std::nullopt, JSON(1), JSON(2), JSON(2)},
        {"remote equals base: local", JSON(1), JSON(3), JSON(1), JSON(3)},
        {"remote changed: remote", JSON(1), JSON(3), JSON(2), JSON(2)},
        {"dictionary against text: field rule", JSON("x"), JSON::dictionary({{"a", 1}}), JSON("x"),
         JSON::dictionary({{"a", 1}})},
        // A base of another kind counts as an empty base: every key is an addition.
        {"text base for two dictionaries", JSON("x"), JSON::dictionary({{"a", 1}, {"b", 1}}),
         JSON::dictionary({{"a", 2}, {"c", nullptr}}), JSON::dictionary({{"a", 2}, {"b", 1}, {"c", nullptr}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::json(c.base, c.local, c.remote), c.expected);
    }
}

TEST(MergeRules, KeyedListOrder) {
    struct Case {
        std::string base, local, remote, expected;
    };
    const Case cases[] = {
        {"AB", "AXB", "AYB", "AYXB"},                            // both added at one place: the remote's first
        {"AB", "BA", "AB", "AB"},                                // a local reordering of base keys is lost
        {"ABC", "AC", "ABCD", "ACD"},                            // a local removal and a remote addition
        {"", "AB", "C", "CAB"},       {"AB", "AB", "BA", "BA"},  // a remote reordering is taken
        {"AB", "AAB", "AB", "AB"},                               // a repeated key counts once
        {"ABC", "ABC", "", ""},                                  // all removed remotely
        {"AB", "XAB", "ABY", "XABY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + "|" + c.local + "|" + c.remote);
        auto list = [](const std::string& s) { return std::vector<char>(s.begin(), s.end()); };
        auto merged = Merge::keyedList(
            list(c.base), list(c.local), list(c.remote), [](char element) { return element; },
            [](char, char remote) { return remote; });
        EXPECT_EQ(std::string(merged.begin(), merged.end()), c.expected);
    }
}

TEST(MergeRules, KeyedListElementsByConflictRule) {
    // Elements are (key, version); the conflict rule joins both versions so that its use shows.
    using Element = std::pair<char, std::string>;
    auto key = [](const Element& element) { return element.first; };
    auto conflict = [](const Element& local, const Element& remote) {
        return Element{local.first, local.second + "+" + remote.second};
    };
    std::vector<Element> base{{'A', "0"}, {'B', "0"}, {'C', "0"}};
    std::vector<Element> local{{'A', "l"}, {'B', "0"}, {'C', "l"}, {'N', "l"}};
    std::vector<Element> remote{{'A', "0"}, {'B', "r"}, {'C', "r"}, {'N', "r"}};
    auto merged = Merge::keyedList(base, local, remote, key, conflict);
    std::vector<Element> expected{{'A', "l"}, {'B', "r"}, {'C', "l+r"}, {'N', "l+r"}};
    EXPECT_EQ(merged, expected);
}

TEST(MergeRules, AttachmentLinksKeyedByTheLink) {
    AttachmentLink a{Testing::identifier("QQ"), Testing::identifier("QQ")};
    AttachmentLink b{Testing::identifier("Qg"), Testing::identifier("Qg")};
    AttachmentLink c{Testing::identifier("Qg"), Testing::identifier("Qw")};
    std::vector<AttachmentLink> expected{c, a};
    EXPECT_EQ(Merge::keyedList({a, b}, {a, b}, {c, a}), expected);
}

}  // namespace
}  // namespace quoril::ApplicationStore
