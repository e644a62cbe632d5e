#include "Phoenix/Conversions.hpp"
#include "Phoenix/Ref.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quoril::Phoenix {
namespace {

TEST(Ref, TextAndOrderFollowTheNumber) {
    EXPECT_EQ(Ref(42).description(), "42");
    EXPECT_LT(Ref(9), Ref(10));
    EXPECT_EQ(Ref(std::numeric_limits<std::uint64_t>::max()).description(), "18446744073709551615");
    // Refs count up to 2^53 - 1 and wrap to 0, never past what a JSON number holds exactly.
    EXPECT_EQ(Ref(0).successor(), Ref(1));
    EXPECT_EQ(Ref(9007199254740990ULL).successor(), Ref(9007199254740991ULL));
    EXPECT_EQ(Ref(9007199254740991ULL).successor(), Ref(0));
    EXPECT_EQ(Ref(std::numeric_limits<std::uint64_t>::max()).successor(), Ref(0));
}

TEST(Conversions, NanosecondsClampAtBothEnds) {
    const std::vector<std::pair<double, std::uint64_t>> cases = {
        {0, 1},
        {-3, 1},
        {std::nan(""), 1},
        {0.01, 10'000'000},
        {2.5, 2'500'000'000},
        {10, 10'000'000'000},
        {std::numeric_limits<double>::infinity(), 18'446'744'073'709'549'568ULL},
        {1e300, 18'446'744'073'709'549'568ULL},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(nanoseconds(input), expected) << input;
    EXPECT_DOUBLE_EQ(seconds(2'500'000'000), 2.5);
    EXPECT_EQ(duration(18'446'744'073'709'549'568ULL), Clock::Duration::max());
}

TEST(Conversions, AppendingQueryItemsKeepsExistingItemsFirstAndFormEncodesValues) {
    const std::vector<std::tuple<std::string, QueryItems, std::string>> cases = {
        {"wss://h.example/socket/websocket?a=1", {{"vsn", "2.0.0"}}, "wss://h.example/socket/websocket?a=1&vsn=2.0.0"},
        {"ws://127.0.0.1:4000/socket", {{"v", "a b/c*-._~+é"}}, "ws://127.0.0.1:4000/socket?v=a+b%2Fc*-._%7E%2B%C3%A9"},
        {"ws://h/s?x=a%20b&flag", {{"x", "2"}}, "ws://h/s?x=a+b&flag&x=2"},
        {"ws://h/s", {}, "ws://h/s?"},
    };
    for (const auto& [url, items, expected] : cases) EXPECT_EQ(appendingQueryItems(url, items), expected) << url;
    EXPECT_THROW(appendingQueryItems("http://[bad", {{"a", "b"}}), quoril::Error);
}

}  // namespace
}  // namespace quoril::Phoenix
